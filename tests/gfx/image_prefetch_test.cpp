// Images decoded ahead: what a load takes from the helper is what it would have decoded itself,
// errors included, each image once; resources of another kind or another table decode as ever.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "gfx/gd.h"
#include "gfx/image_prefetch.h"
#include "gif_writer.h"
#include "platform/resources.h"
#include "surface_util.h"

namespace {

using gfx_test::Bytes;

Bytes StripedGif() {
    gfx_test::GifRecipe recipe;
    recipe.width = 4;
    recipe.height = 3;
    recipe.palette = {0xFF00FF, 0xFFFFFF, 0x0000FF, 0x00FF00};
    recipe.indices = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
    return gfx_test::WriteGif(recipe);
}

// Once per process: the one table of this test.
TEST(ImagePrefetchTest, ALoadTakesWhatItWouldHaveDecodedOnce) {
    const Bytes striped = StripedGif();
    const Bytes broken(striped.begin(),
                       striped.begin() + static_cast<std::ptrdiff_t>(striped.size() / 2));
    const Bytes later = StripedGif();  // the same image in another table
    const ResourceEntry entries[] = {
        {1, L"GIF", striped.data(), striped.size()},
        {2, L"gif", broken.data(), broken.size()},
        {3, L"PNG", striped.data() + 1, striped.size() - 1},
    };
    const ResourceTable table{entries, std::size(entries)};
    gfx::PrefetchImages(table);
    const ResourceEntry otherEntries[] = {{1, L"GIF", later.data(), later.size()}};
    const ResourceTable other{otherEntries, std::size(otherEntries)};
    gfx::PrefetchImages(other);  // a second table is not decoded ahead

    gfx::DecodedImage direct;
    ASSERT_EQ(gfx::DecodeGif(striped.data(), striped.size(), &direct), GD_OK);
    HRESULT result = E_FAIL;
    gfx::DecodedImage taken;
    ASSERT_TRUE(gfx::TakePrefetchedImage(striped.data(), striped.size(), &result, &taken));
    EXPECT_EQ(result, GD_OK);
    EXPECT_EQ(taken.width, 4);
    EXPECT_EQ(taken.height, 3);
    EXPECT_EQ(taken.pixels, direct.pixels);
    EXPECT_FALSE(gfx::TakePrefetchedImage(striped.data(), striped.size(), &result, &taken))
        << "an image decoded ahead is taken once";

    // The surface loads: the broken one through the helper, with the error it always had; the
    // taken one and the other table's decoded again, the same.
    const HINSTANCE instance = InstanceFromResourceTable(&table);
    CGapiSurface surface;
    EXPECT_EQ(surface.CreateSurface(instance, 2, L"GIF"), GDERR_BADIMAGE);
    EXPECT_FALSE(gfx::TakePrefetchedImage(broken.data(), broken.size(), &result, &taken))
        << "the load did not take the broken image's result";
    ASSERT_EQ(surface.CreateSurface(instance, 1, L"GIF"), GD_OK);
    EXPECT_EQ(gfx_test::ReadPixels(surface), direct.pixels);
    EXPECT_EQ(surface.CreateSurface(instance, 3, L"PNG"), GDERR_UNSUPPORTEDFORMAT);
    EXPECT_FALSE(gfx::TakePrefetchedImage(striped.data() + 1, striped.size() - 1, &result, &taken))
        << "a resource of another type was decoded ahead";
    CGapiSurface fromOther;
    ASSERT_EQ(fromOther.CreateSurface(InstanceFromResourceTable(&other), 1, L"GIF"), GD_OK);
    EXPECT_EQ(gfx_test::ReadPixels(fromOther), direct.pixels);
    EXPECT_FALSE(gfx::TakePrefetchedImage(later.data(), later.size(), &result, &taken));
}

}  // namespace
