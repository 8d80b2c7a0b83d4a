// Surfaces from the program's image resources.
#include <cwctype>
#include <new>

#include "gfx/gd.h"
#include "gfx/gif_decode.h"
#include "gfx/image_prefetch.h"
#include "gfx/internal.h"

bool gfx::IsGifResourceType(LPCWSTR type) {
    // Such a value is a number in pointer form and must not be read as a string.
    if (reinterpret_cast<ULONG_PTR>(type) <= 0xFFFF) {
        return false;  // an integer type, never "GIF"
    }
    const wchar_t kGif[] = L"GIF";
    // Four characters are compared, so the terminator counts: "gif" matches and "GIFX" does not. A
    // shorter string such as "GI" fails at its own terminator, before anything past it is read.
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::towupper(static_cast<std::wint_t>(type[i])) != static_cast<std::wint_t>(kGif[i])) {
            return false;
        }
    }
    return true;
}

HRESULT CGapiSurface::CreateSurface(HINSTANCE instance, DWORD resourceId, LPCWSTR type) {
    HRESULT early = GD_OK;
    if (m_impl->BeginCreate(&early)) {
        return early;
    }
    if (type == nullptr) {
        return GDERR_INVALIDPARAMS;
    }
    if (!gfx::IsGifResourceType(type)) {
        return GDERR_UNSUPPORTEDFORMAT;
    }
    // Tested before the cast to WORD, which would turn 65537 into 1 and load another resource.
    if (resourceId == 0 || resourceId > 0xFFFF) {
        return GDERR_RESOURCENOTFOUND;
    }
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(static_cast<WORD>(resourceId)), type);
    HGLOBAL loaded = resource != nullptr ? LoadResource(instance, resource) : nullptr;
    if (loaded == nullptr) {
        return GDERR_RESOURCENOTFOUND;
    }
    const DWORD size = SizeofResource(instance, resource);
    const void* data = LockResource(loaded);
    if (data == nullptr || size == 0) {
        return GDERR_BADIMAGE;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    gfx::DecodedImage image;
    HRESULT result = GD_OK;
    // An image decoded ahead of time is taken together with its result, so a failure found then is
    // returned just like one from DecodeGif here.
    if (!gfx::TakePrefetchedImage(bytes, size, &result, &image)) {
        result = gfx::DecodeGif(bytes, size, &image);
    }
    if (result != GD_OK) {
        return result;
    }
    try {
        // The decoded pixels are moved into the store, not copied.
        m_impl->store =
            std::make_shared<gfx::PixelStore>(image.width, image.height, std::move(image.pixels));
    } catch (const std::bad_alloc&) {
        return GDERR_OUTOFMEMORY;
    }
    return GD_OK;
}
