/*
 * Turns rows of RGB bytes into PNG data through the loaded libpng table. WriteNewPng creates the
 * file and calls EncodePng, which allocates one row buffer and hands it to Encode; EncodeFramePng
 * takes the same path with a callback that scales a device frame. Encode asks the callback for
 * each row from the top down and writes it before asking for the next.
 */
#include "platform/host/png/png_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/host/png/png_library.h"

namespace host {

namespace {

// libpng reports errors by longjmp; nothing between setjmp and it owns anything that needs
// unwinding (the row buffer is the caller's).
bool Encode(const PngLibrary& png, std::FILE* file, int width, int height, const PngRow& row,
            std::vector<png_byte>& line) {
    png_structp writer = png.createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer == nullptr)
        return false;
    png_infop info = png.createInfoStruct(writer);
    // setLongjmpFn returns the buffer that libpng will jump to. It stays null when the info struct
    // could not be made, and the branch below then frees the writer alone.
    jmp_buf* onError =
        info != nullptr ? png.setLongjmpFn(writer, longjmp, sizeof(jmp_buf)) : nullptr;
    // setjmp gives 0 on the first pass and nonzero when libpng jumps back, so an error in a later
    // libpng call ends in this cleanup.
    if (onError == nullptr || setjmp(*onError)) {
        png.destroyWriteStruct(&writer, info ? &info : nullptr);
        return false;
    }
    png.initIo(writer, file);
    // Written while the program runs, so speed beats size: the fastest zlib level, and no row
    // filter, which on a chart's flat areas is both quicker and smaller than the others at that
    // level (bench_snapshot).
    png.setCompressionLevel(writer, 1);
    png.setFilter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png.setIhdr(writer, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                PNG_FILTER_TYPE_DEFAULT);
    png.writeInfo(writer, info);
    for (int y = 0; y < height; ++y) {
        row(y, line.data());
        png.writeRow(writer, line.data());
    }
    png.writeEnd(writer, nullptr);
    png.destroyWriteStruct(&writer, &info);
    return true;
}

}  // namespace

// The file stays open either way and may hold part of an image after a failure; closing or
// removing it is the caller's task.
bool EncodePng(std::FILE* file, int width, int height, const PngRow& row, std::string* why) {
    const PngLibrary* png = LoadPngLibrary(why);
    if (png == nullptr)
        return false;
    std::vector<png_byte> line(static_cast<std::size_t>(width) * 3);
    if (!Encode(*png, file, width, height, row, line)) {
        if (why != nullptr)
            *why = "libpng could not encode it";
        return false;
    }
    return true;
}

bool EncodeFramePng(std::FILE* file, FramePixels frame, int factor, std::string* why) {
    return EncodePng(
        file, kScreenWidth * factor, kScreenHeight * factor,
        [&](int y, std::uint8_t* rgb) {
            // At factor 2, output rows 4 and 5 both read frame row 2, which starts at pixel 480;
            // columns are divided the same way.
            const std::uint16_t* source =
                frame.data() + static_cast<std::size_t>(y / factor) * kScreenWidth;
            for (int x = 0; x < kScreenWidth * factor; ++x) {
                const Rgb888 c = WidenRgb565(source[x / factor]);
                *rgb++ = c.r;
                *rgb++ = c.g;
                *rgb++ = c.b;
            }
        },
        why);
}

NewFile WriteNewPng(const std::string& path, int width, int height, const PngRow& row,
                    std::string* why) {
    const auto failed = [&](const std::string& reason) {
        if (why != nullptr)
            *why = reason;
        return NewFile::Failed;
    };
    // Loaded first, so that a missing libpng leaves no empty file behind.
    std::string loadWhy;
    if (LoadPngLibrary(&loadWhy) == nullptr)
        return failed(loadWhy);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? NewFile::Exists : failed(std::strerror(errno));
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        // Kept before close and unlink, which may change errno.
        const int error = errno;
        close(fd);
        unlink(path.c_str());
        return failed(std::strerror(error));
    }
    std::string encodeWhy;
    const bool encoded = EncodePng(file, width, height, row, &encodeWhy);
    // fflush hands stdio's buffer to the kernel before fsync asks for it to reach the disk; both
    // need the descriptor that fclose is about to close.
    const bool flushed = encoded && std::fflush(file) == 0 && fsync(fd) == 0;
    // Read before fclose can overwrite it; used only when the encoding worked and the flush did
    // not.
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    // The earliest stage that failed gives the reason, since a later error may only follow from
    // it.
    if (!encoded || !flushed || !closed) {
        unlink(path.c_str());
        return failed(!encoded   ? encodeWhy
                      : !flushed ? std::strerror(flushError)
                                 : std::strerror(closeError));
    }
    return NewFile::Written;
}

}  // namespace host
