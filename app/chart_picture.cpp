/*
 * Turns the chart date into a file stem, hands it to the platform's screen save and branches on
 * the result: a short notice for the title, the full path or the reason for stderr. A failure goes
 * no further than these messages.
 */
#include "app/chart_picture.h"

#include <cstdio>
#include <string>

#include "platform/screen_picture.h"

std::string ChartPictureStem(LONG day, LONG month, LONG year) {
    // Dashes, since a file name cannot hold the chart's slashes.
    return "Wavecycle " + std::to_string(day) + "-" + std::to_string(month) + "-" +
           std::to_string(year);
}

void SaveChartPicture(LONG day, LONG month, LONG year) {
    const platform::SavedPicture picture =
        platform::SaveScreenPicture(ChartPictureStem(day, month, year));
    if (picture.saved) {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is shown.
        const std::string name = picture.path.substr(picture.path.rfind('/') + 1);
        platform::ShowTitleNotice("saved \u2026/" + name);
        std::fprintf(stderr, "wavecycle: saved %s\n", picture.path.c_str());
    } else {
        platform::ShowTitleNotice("not saved: " + picture.why);
        std::fprintf(stderr, "wavecycle: could not save the picture in %s: %s\n",
                     picture.path.empty() ? "the pictures folder" : picture.path.c_str(),
                     picture.why.c_str());
    }
}
