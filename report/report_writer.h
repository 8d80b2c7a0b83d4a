// Where a report goes as it is made: written out in pieces of a bounded size, so memory does not
// grow with the report, and the first failure kept.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class ReportWriter {
  public:
    explicit ReportWriter(std::FILE* stream);

    // Nothing more is written after a failure; the formats stop early when they see it.
    void Put(std::string_view text);
    bool Failed() const { return m_error != 0; }

    // Writes what is left and flushes the stream; false on failure, with `Error()` the errno.
    bool Finish();
    int Error() const { return m_error; }

  private:
    void Flush();

    std::FILE* m_stream;
    std::string m_buffer;
    int m_error = 0;
};
