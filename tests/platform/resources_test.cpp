// Resources compiled from data/test.rc, and the icon decoder.
#include <fstream>
#include <iterator>

#include "device_fixture.h"
#include "platform/resources.h"

namespace platform_test {
namespace {

using ResourceTest = DeviceTest;

// A file that cannot be opened gives an empty vector, not an error, so a test comparing against it
// must first check that something was read.
std::vector<BYTE> ReadFile(const std::string& name) {
    std::ifstream in(std::string(WAVECYCLE_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Empty for a resource that is not found and for one of zero length alike, so the test of the
// empty entry calls FindResourceW itself. The length comes from SizeofResource, as the locked data
// carries no end mark.
std::vector<BYTE> Bytes(HINSTANCE instance, WORD id, LPCWSTR type) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), type);
    if (found == nullptr)
        return {};
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
    return std::vector<BYTE>(data, data + SizeofResource(instance, found));
}

TEST_F(ResourceTest, LookUpByIdAndTypeGivesTheFilesBytes) {
    // Asking twice for the same table must give the same handle.
    HINSTANCE instance = InstanceFromResourceTable(&kProgramResources);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(InstanceFromResourceTable(&kProgramResources), instance);
    const auto blob = ReadFile("blob.bin");
    ASSERT_FALSE(blob.empty());
    EXPECT_EQ(Bytes(instance, 106, L"GIF"), blob);
    // Type names match whatever their case.
    EXPECT_EQ(Bytes(instance, 106, L"gif"), blob);
    EXPECT_EQ(Bytes(instance, 101, L"ICON"), ReadFile("test.ico"));
    HRSRC empty = FindResourceW(instance, MAKEINTRESOURCEW(107), L"GIF");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SizeofResource(instance, empty), 0u);

    // Each error code is read straight after the call that sets it. An unknown id under a known
    // type and an unknown type are told apart, even though id 106 exists under GIF.
    EXPECT_EQ(FindResourceW(instance, MAKEINTRESOURCEW(999), L"GIF"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceW(instance, MAKEINTRESOURCEW(106), L"PNG"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(106), L"GIF"), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_EQ(SizeofResource(instance, nullptr), 0u);
}

TEST_F(ResourceTest, ClassIconIsDecodedFromTheBestIconEntry) {
    HINSTANCE instance = InstanceFromResourceTable(&kProgramResources);
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    ASSERT_NE(icon, nullptr);
    // A second load hands back the same icon handle rather than a new one.
    EXPECT_EQ(LoadIconW(instance, MAKEINTRESOURCEW(101)), icon);
    EXPECT_EQ(LoadIconW(instance, MAKEINTRESOURCEW(106)), nullptr);  // not an icon

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hIcon = icon;
    wc.lpszClassName = L"WithIcon";
    ASSERT_NE(RegisterClassW(&wc), 0);
    ASSERT_NE(CreateWindowExW(0, L"WithIcon", L"Icon", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                              instance, nullptr),
              nullptr);
    // test.ico holds 16 x 16 at 32 bits, 32 x 32 at 24 bits and 48 x 48 at 8 bits: the 32 x 32
    // true-colour entry wins, with its mask as alpha.
    const host::Image image = m_host->WindowIcon();
    // The size checks are fatal because the pixel indexes below rely on them: a pixel is at y * 32
    // + x, so (5, 7) is element 229.
    ASSERT_EQ(image.width, 32);
    ASSERT_EQ(image.height, 32);
    ASSERT_EQ(image.argb.size(), 32u * 32u);
    EXPECT_EQ(image.argb[0] >> 24, 0u);              // (0, 0) masked
    EXPECT_EQ(image.argb[31 * 32 + 31] >> 24, 0u);   // (31, 31) masked
    EXPECT_EQ(image.argb[7 * 32 + 5], 0xFF283855u);  // (5, 7): red 40, green 56, blue 0x55
}

TEST_F(ResourceTest, MalformedIconsAreRefused) {
    const auto good = ReadFile("test.ico");
    // The directory takes 6 + 3 * 16 = 54 bytes, so 20 bytes end inside the first entry, while 200
    // keep the whole directory and lose image data.
    std::vector<std::vector<BYTE>> bad = {
        {},
        std::vector<BYTE>(good.begin(), good.begin() + 20),   // directory cut short
        std::vector<BYTE>(good.begin(), good.begin() + 200),  // images cut off
        {0, 0, 2, 0, 1, 0},                                   // a cursor file, not an icon
    };
    // An entry's offset is the little-endian four bytes at 12 to 15 within it. Setting the lowest
    // to 0xFF and the highest to 0x7F makes it at least 0x7F0000FF. All three entries are spoiled,
    // so that no good one is left to fall back on.
    auto huge = good;
    huge[6 + 12] = 0xFF;  // first entry's offset far outside the file
    huge[6 + 16 + 12] = 0xFF;
    huge[6 + 32 + 12] = 0xFF;
    huge[6 + 15] = 0x7F;
    huge[6 + 16 + 15] = 0x7F;
    huge[6 + 32 + 15] = 0x7F;
    bad.push_back(huge);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // The entry borrows the vector's bytes and the table borrows the entry, so both stay in
        // scope for the load.
        const ResourceEntry entry{5, L"ICON", bad[i].data(), bad[i].size()};
        const ResourceTable table{&entry, 1};
        EXPECT_EQ(LoadIconW(InstanceFromResourceTable(&table), MAKEINTRESOURCEW(5)), nullptr) << i;
    }
}

}  // namespace
}  // namespace platform_test
