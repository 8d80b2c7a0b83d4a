/*
 * Gathers text in memory and hands it to the C stream once 64 KiB or more have piled up, with the
 * rest going out in `Finish`. After an error number is set, later calls write nothing.
 */
#include "report/report_writer.h"

#include <cerrno>

namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

ReportWriter::ReportWriter(std::FILE* stream) : m_stream(stream) {
    m_buffer.reserve(kChunk);
}

void ReportWriter::Put(std::string_view text) {
    if (Failed()) {
        return;
    }
    m_buffer.append(text);
    if (m_buffer.size() >= kChunk) {
        Flush();
    }
}

void ReportWriter::Flush() {
    if (m_buffer.empty() || Failed()) {
        return;
    }
    // Cleared first, so that a short write which sets no errno counts as EIO and not as a stale
    // code.
    errno = 0;
    if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_stream) != m_buffer.size()) {
        m_error = errno != 0 ? errno : EIO;
    }
    m_buffer.clear();
}

bool ReportWriter::Finish() {
    Flush();
    if (!Failed()) {
        errno = 0;
        if (std::fflush(m_stream) != 0) {
            m_error = errno != 0 ? errno : EIO;
        }
    }
    return !Failed();
}
