// The settings store the report tests read: the chart's eight values in a REGEDIT4 file.
#pragma once

#include <string>

namespace report_test {

inline std::string StoreText(const std::string& values) {
    return "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n" + values;
}

// master shown, slave 1 born on 29 February and shown, slave 2 switched off by a value that is
// not 1; the chart date, which the report does not use, far from the report's date.
inline const std::string kFixedStore = StoreText(
    "\"Day_0\"=\"1/1/2000\"\n\"disp_0\"=\"1\"\n"
    "\"Day_1\"=\"26/7/1975\"\n\"disp_1\"=\"1\"\n"
    "\"Day_2\"=\"29/2/1980\"\n\"disp_2\"=\"1\"\n"
    "\"Day_3\"=\"15/6/2004\"\n\"disp_3\"=\"2\"\n");

inline constexpr const char* kFixedDate = "14/3/2025";

}  // namespace report_test
