// The printable sheet as a reader gets it: the PDF's pages and text as poppler reads them, the
// curves where the model puts them on the rasterised page, the SVG as XML, the PNG's size, and
// the arguments it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "registry_fixture.h"
#include "report/reading_text.h"
#include "report/report.h"
#include "report/sheet/sheet_layout.h"
#include "report_process.h"
#include "store_files.h"

namespace {

using report_test::kFixedDate;
using report_test::RunReport;

// A command's standard output; nullopt when it did not end with status 0.
std::optional<std::string> Capture(const std::string& command) {
    // The command goes through the shell, so callers put the sheet's path in single quotes. Only
    // standard output is piped here; what a tool writes to standard error shows up in the test's
    // own.
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string out;
    char buffer[65536];
    // Appending by count keeps zero bytes, which the pixel data of a PPM may hold. The loop ends
    // when fread returns 0, at the end of the output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    // pclose waits for the command and returns a wait status, not an exit code, hence the macros.
    // A tool that is not installed ends here too, as the shell then exits with 127.
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return out;
}

std::string Words(const std::string& text) {
    // Line breaks and the padding that -layout puts between columns each become one space, so a
    // phrase is found wherever pdftotext breaks or spaces it.
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The README's persons, as the fixed store holds them.
std::vector<Person> FixedPersons() {
    // The order matters: "master" comes first because the others' compatibility is measured
    // against the first person. "slave 2" is not shown, which covers the panel marked "(off)".
    return {{"master", true, 26, 7, 1975},
            {"slave 1", true, 29, 2, 1980},
            {"slave 2", false, 15, 6, 2004}};
}

// A binary PPM (P6) as pdftoppm writes it.
struct Raster {
    int width = 0;
    int height = 0;
    // Three bytes a pixel, row by row from the top without padding; ReadPpm accepts no other size,
    // so a pixel inside width and height is always inside this string.
    std::string rgb;
    bool Red(int x, int y) const {
        // The cast comes before the multiplication so that the whole product is computed in
        // size_t. In a raster 1240 wide, x = 2 and y = 1 give (1240 + 2) * 3 = 3726.
        const auto at = (static_cast<std::size_t>(y) * width + x) * 3;
        const int r = static_cast<unsigned char>(rgb[at]);
        const int g = static_cast<unsigned char>(rgb[at + 1]);
        const int b = static_cast<unsigned char>(rgb[at + 2]);
        // The curve's 84%, 7%, 7% red is about 214, 18, 18, a lead of 196 over the other channels;
        // grey and white have none. An edge pixel half blended with white leads by about 98 and
        // still counts, while one covered less than about 30% does not.
        return r - std::max(g, b) > 60 && std::abs(g - b) < 40;
    }
};

std::optional<Raster> ReadPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int depth = 0;
    Raster raster;
    in >> magic >> raster.width >> raster.height >> depth;
    // Skips exactly one character, the separator after the depth. Skipping all whitespace would
    // eat leading pixels whose bytes happen to look like it.
    in.get();
    if (magic != "P6" || depth != 255) {
        return std::nullopt;
    }
    raster.rgb = bytes.substr(static_cast<std::size_t>(in.tellg()));
    if (raster.rgb.size() != static_cast<std::size_t>(raster.width) * raster.height * 3) {
        return std::nullopt;
    }
    return raster;
}

// Gives each test the fixed store to report on, so a run without --person draws the persons of
// FixedPersons(), and a way to get a sheet as a file that the outside tools can open.
class SheetTest : public registry_test::RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        WriteFile(report_test::kFixedStore);
    }
    // The sheet written to a file in the test's folder, emptied first.
    std::string Sheet(const std::string& name, const std::vector<std::string>& args) {
        const std::string path = (m_root / name).string();
        // RunReport opens the output file for writing without creating or truncating it, so it
        // must exist before the run. Emptying it also matters when a name is reused: a shorter
        // sheet would otherwise keep the tail of a longer one.
        std::ofstream(path).close();
        const auto run = RunReport(args, {}, path);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed run the path is still returned and the caller's checks
        // go on.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return path;
    }
};

TEST_F(SheetTest, PdfIsOneA4PageHoldingEveryNumberOfTheTextReport) {
    const std::string pdf = Sheet("sheet.pdf", {"--date", kFixedDate, "--format", "pdf"});
    const auto info = Capture("pdfinfo '" + pdf + "'");
    ASSERT_TRUE(info) << "pdfinfo cannot read it";
    // The line break is part of the match, so a count such as 10 or 12 does not pass for 1.
    EXPECT_NE(info->find("Pages:           1\n"), std::string::npos) << *info;
    EXPECT_NE(info->find("(A4)"), std::string::npos) << *info;

    const auto page = Capture("pdftotext -layout '" + pdf + "' -");
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("Biorhythm, March 2025"), std::string::npos) << *page;
    EXPECT_NE(page->find("Values for 14/3/2025"), std::string::npos) << *page;
    // Each panel's own text, cropped from the page (pdftotext counts in points at 72 dpi).
    const Report report = BuildReport({2025, 3, 14}, FixedPersons(), 0);
    for (std::size_t p = 0; p < report.persons.size(); ++p) {
        const PersonReport& person = report.persons[p];
        const sheet::Box box = sheet::PanelAt(sheet::PaperOf(Paper::A4), static_cast<int>(p)).panel;
        // pdftotext takes whole points, so fractions are cut off; the extra point added to the
        // width and the height makes up for the part they lose.
        const auto crop = [](double v) { return std::to_string(static_cast<int>(v)); };
        const auto text =
            Capture("pdftotext -layout -x " + crop(box.left) + " -y " + crop(box.top) + " -W " +
                    crop(box.width + 1) + " -H " + crop(box.height + 1) + " '" + pdf + "' -");
        ASSERT_TRUE(text);
        const std::string words = Words(*text);
        SCOPED_TRACE(words);
        const std::string head =
            person.person.shown ? person.person.name : person.person.name + " (off)";
        EXPECT_NE(words.find(head + " born " +
                             DateText(person.person.day, person.person.month, person.person.year) +
                             " · " + std::to_string(person.daysLived) + " days lived on 14/3/2025"),
                  std::string::npos);
        for (std::size_t c = 0; c < 3; ++c) {
            const std::string value = std::string(CycleName(person.cycles[c].cycle)) + " " +
                                      PercentText(person.cycles[c].percent) + " " +
                                      TrendText(person.cycles[c]);
            EXPECT_NE(words.find(value), std::string::npos) << value;
            // Fatal, because the next check dereferences the date.
            ASSERT_TRUE(person.nextCritical[c].has_value()) << c;
            EXPECT_NE(words.find("next critical " + DateText(*person.nextCritical[c])),
                      std::string::npos)
                << c;
        }
        // The first person has no compatibility entry, so the entries lag the persons by one:
        // "slave 1", at index 1, has entry 0.
        if (p > 0) {
            const CompatibilityReport& m = report.compatibility[p - 1];
            const std::string line =
                "Compatibility with master: physical " + std::to_string(m.percent[0]) +
                "% emotional " + std::to_string(m.percent[1]) + "% mental " +
                std::to_string(m.percent[2]) + "% average " + std::to_string(m.average) + "%";
            EXPECT_NE(words.find(line), std::string::npos) << line;
        }
    }
    const std::string words = Words(*page);
    // The colon and the words after it tell this explanation apart from the "slave 2 (off) born"
    // heading, which would match "(off)" alone.
    EXPECT_NE(words.find("(off): that person's chart is switched off"), std::string::npos);
}

// Each physical curve, rasterised at 150 dpi: where it crosses the middle line (interpolated
// from the columns where it is clear of the line and its rings) against where the model's sine
// is 0 on the critical days, and its highest point within the day of the highest value.
TEST_F(SheetTest, RasterisedPhysicalCurvesCrossAtTheCriticalDaysAndPeakOnTheModelsDay) {
    const std::string pdf = Sheet("sheet.pdf", {"--date", kFixedDate, "--format", "pdf"});
    // Must agree with the -r 150 passed to pdftoppm, since every conversion from the layout's
    // points to pixels rests on it: 150 / 72 is about 2.08 pixels a point.
    constexpr double kDpi = 150;
    const auto bytes = Capture("pdftoppm -r 150 -singlefile '" + pdf + "'");
    ASSERT_TRUE(bytes);
    const auto raster = ReadPpm(*bytes);
    ASSERT_TRUE(raster);
    const double px = kDpi / 72;
    const Report report = BuildReport({2025, 3, 14}, FixedPersons(), 0);
    const sheet::SheetRange range = sheet::RangeOf(report.date, 0);
    // A length of 0 selects the whole month of the date, here March. The number of expected
    // crossings depends on it.
    ASSERT_EQ(range.days, 31);
    const sheet::PaperSize paper = sheet::PaperOf(Paper::A4);

    for (std::size_t p = 0; p < report.persons.size(); ++p) {
        SCOPED_TRACE(report.persons[p].person.name);
        const sheet::PanelLayout layout = sheet::PanelAt(paper, static_cast<int>(p));
        // Both bounds lie a point inside the chart and round inwards, so red outside the chart
        // cannot pull a column's mean away.
        const int top = static_cast<int>(std::ceil((layout.chart.top + 1) * px));
        const int bottom = static_cast<int>((layout.chart.Bottom() - 1) * px);
        const double middle = layout.middle * px;
        // The red curve's centre in each column of the chart; NaN where there is none.
        std::vector<double> curve(static_cast<std::size_t>(raster->width), NAN);
        const int left = static_cast<int>(std::ceil(layout.chart.left * px)) + 1;
        const int right = static_cast<int>(layout.chart.Right() * px) - 1;
        for (int x = left; x <= right; ++x) {
            double sum = 0;
            int count = 0;
            for (int y = top; y <= bottom; ++y) {
                if (raster->Red(x, y)) {
                    sum += y;
                    ++count;
                }
            }
            // The 1.4 point stroke is about 3 pixels thick, and taller where the curve is steep. A
            // column with 12 or more red pixels holds more than that, so its mean would not be the
            // curve's centre and it stays NaN.
            if (count > 0 && count < 12) {
                // A pixel's centre lies half a pixel into it.
                curve[static_cast<std::size_t>(x)] = sum / count + 0.5;
            }
        }
        const double clear = 6.5 * px;  // past the rings and the line's anti-aliasing
        std::vector<double> crossings;
        // The latest column whose curve was clear of the middle line; -1 until there is one.
        int last = -1;
        for (int x = left; x <= right; ++x) {
            const double y = curve[static_cast<std::size_t>(x)];
            if (std::isnan(y) || std::abs(y - middle) < clear) {
                continue;
            }
            // Two successive clear columns on opposite sides enclose a crossing. The skipped
            // columns between them are bridged by a straight line, which fits well because a sine
            // is almost straight near 0.
            if (last >= 0 && (curve[static_cast<std::size_t>(last)] < middle) != (y < middle)) {
                const double y0 = curve[static_cast<std::size_t>(last)] - middle;
                const double y1 = y - middle;
                // With last = 100, x = 120, y0 = -14 and y1 = 14 this gives 100.5 + 20 * 0.5 =
                // 110.5. The 0.5 moves from a column's left edge to its centre.
                crossings.push_back(last + 0.5 + (x - last) * y0 / (y0 - y1));
            }
            last = x;
        }
        // Days lived on the range's first day, so first + k is the count for day k.
        const std::int64_t first = report.persons[p].daysLived - range.dateIndex;
        std::vector<double> expected;
        for (std::int32_t k = 0; k < range.days; ++k) {
            // The second modulo keeps the phase in 0 to 22 for days before the birth as well: -1 %
            // 23 is -1 in C++, which becomes 22.
            const std::int64_t phase = ((first + k) % 23 + 23) % 23;
            if (phase == 0 || phase == 12) {
                // sin(2π r / 23) = 0 at r = 0 and 11.5: the end of the day, or half a day before.
                const double at = k + 1 - (phase == 0 ? 0.0 : 0.5);
                // A crossing at the chart's edge has no curve beyond it to interpolate with, so it
                // cannot be measured. A phase of 0 on the last of 31 days gives at = 31, which is
                // left out.
                if (at > 0.3 && at < range.days - 0.3) {
                    expected.push_back(sheet::XAt(layout.chart, range.days, at) * px);
                }
            }
        }
        // Fatal, since the loop below pairs the two lists by index.
        ASSERT_EQ(crossings.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(crossings[i], expected[i], 1.0) << "crossing " << i;
        }

        // The highest point: its columns' middle, within the slot of a day with the top value.
        double highest = 1e9;
        for (int x = left; x <= right; ++x) {
            const double y = curve[static_cast<std::size_t>(x)];
            if (!std::isnan(y)) {
                highest = std::min(highest, y);
            }
        }
        int from = -1;
        int to = -1;
        for (int x = left; x <= right; ++x) {
            const double y = curve[static_cast<std::size_t>(x)];
            // The top is flat over several columns, so those within a quarter of a pixel of it are
            // taken together. Only the first such run counts: 31 days can hold two peaks of a
            // 23-day cycle, and a middle between both would lie on neither.
            if (!std::isnan(y) && y <= highest + 0.25) {
                if (from < 0) {
                    from = x;
                }
                to = x;
            } else if (from >= 0) {
                break;
            }
        }
        const double peakX = ((from + to) / 2.0 + 0.5) / px;
        // Back in points, the peak's share of the chart's width gives the day, counted from 0. The
        // sine peaks at 23 / 4 = 5.75, and as a day's value stands at the end of its slot, that
        // falls in the slot of phase 6.
        const int day =
            static_cast<int>((peakX - layout.chart.left) / layout.chart.width * range.days);
        std::int32_t best = -101;
        for (std::int32_t k = 0; k < range.days; ++k) {
            best = std::max(best, ReadCycle(first + k, Cycle::Physical).percent);
        }
        // Compares values instead of day numbers, because days 23 apart share the same top value
        // and either is right.
        EXPECT_EQ(ReadCycle(first + day, Cycle::Physical).percent, best) << "day " << day + 1;
    }
}

TEST_F(SheetTest, SvgIsXmlWithTheCurvesAsPaths) {
    const std::string svg = Sheet("sheet.svg", {"--date", kFixedDate, "--format", "svg"});
    // With --noout a well-formed file prints nothing; the assertion looks at whether there is a
    // result, not at its text, so the empty string passes.
    ASSERT_TRUE(Capture("xmllint --noout '" + svg + "'")) << "not well-formed XML";
    std::ifstream in(svg);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cairo writes a stroke's colour in percent: the physical red of each person's panel, in
    // a style attribute (cairo 1.16, Debian 12) or in attributes of its own (1.18, Debian 13).
    const std::regex redPath(
        R"re(<path style="fill:none;stroke-width:1\.4;[^"]*stroke:rgb\(84%,7%,7%\)[^"]*" d="M [^"]{2000,}")re"
        R"re(|<path fill="none" stroke-width="1\.4"[^>]*stroke="rgb\(84%, 7%, 7%\)"[^>]*d="M [^"]{2000,}")re");
    // Only paths of at least 2000 characters match, which leaves out short strokes in the same
    // red. Three means one curve for each stored person, the hidden one included.
    const auto found = std::distance(std::sregex_iterator(text.begin(), text.end(), redPath),
                                     std::sregex_iterator());
    EXPECT_EQ(found, 3) << text.substr(0, 4000);
}

TEST_F(SheetTest, PngIsThePageAt150DpiOrTheGivenWidth) {
    struct Case {
        std::vector<std::string> args;
        std::uint32_t width, height;
    };
    // A4 is 210 by 297 mm: at 150 dpi that is 1240.2 by 1753.9 pixels, and at a width of 600 the
    // height is 600 * 297 / 210 = 848.6. Letter is 8.5 by 11 inches, so 1275 by 1650, or 850 by
    // 1100.
    for (const Case& c : {Case{{}, 1240, 1754}, Case{{"--width", "600"}, 600, 849},
                          Case{{"--paper", "letter"}, 1275, 1650},
                          Case{{"--paper", "letter", "--width", "850"}, 850, 1100}}) {
        std::vector<std::string> args{"--date", kFixedDate, "--format", "png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string png = Sheet("sheet.png", args);
        std::ifstream in(png, std::ios::binary);
        // Enough for the 8-byte signature, the first chunk's length and type, and then the width
        // at byte 16 and the height at byte 20, both big-endian.
        unsigned char head[24] = {};
        in.read(reinterpret_cast<char*>(head), sizeof head);
        const auto be = [&](int at) {
            // Widened before shifting: a byte of 128 or more promoted to int would not fit after a
            // shift by 24.
            return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 |
                   std::uint32_t{head[at + 2]} << 8 | head[at + 3];
        };
        EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 1), 3), "PNG");
        EXPECT_EQ(be(16), c.width) << args.back();
        EXPECT_EQ(be(20), c.height) << args.back();
    }
}

TEST_F(SheetTest, MorePersonsMorePagesAndTheRangeOfDays) {
    // Sixty days from 14/3 take 18 in March, 30 in April and 12 in May, so the title below ends at
    // 12/5/2025.
    std::vector<std::string> args{"--date", kFixedDate, "--format", "pdf", "--days", "60"};
    // Nine persons at four panels a page put p0 to p3 on the first, p4 to p7 on the second and p8
    // alone on the third, which the last two checks tell apart.
    for (int p = 0; p < 9; ++p) {
        args.insert(args.end(),
                    {"--person", "p" + std::to_string(p) + "=1/1/19" + std::to_string(50 + p)});
    }
    const std::string pdf = Sheet("many.pdf", args);
    const auto info = Capture("pdfinfo '" + pdf + "'");
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("Pages:           3\n"), std::string::npos) << *info;
    const auto text = Capture("pdftotext -f 3 -l 3 '" + pdf + "' -");
    ASSERT_TRUE(text);
    EXPECT_NE(Words(*text).find("Biorhythm, 14/3/2025 to 12/5/2025"), std::string::npos) << *text;
    EXPECT_NE(text->find("p8"), std::string::npos);
    EXPECT_EQ(text->find("p7"), std::string::npos);
}

// Cairo draws valid UTF-8 only: a name of stray bytes still gets its sheet, marked where they
// were, and a real accent stays.
TEST_F(SheetTest, ANameThatIsNoUtf8IsDrawnWithReplacementCharacters) {
    // The first name is split into pieces because a hex escape takes in every hex digit that
    // follows, and "b" and "c" are such digits. The second needs no split, as "=" ends its escape.
    const std::string pdf = Sheet("names.pdf", {"--date", kFixedDate, "--format", "pdf", "--person",
                                                "a\xff"
                                                "b\x01"
                                                "c=1/1/1990",
                                                "--person", "Zo\xc3\xab=2/2/1990"});
    const auto text = Capture("pdftotext '" + pdf + "' -");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("a\uFFFDb\uFFFDc"), std::string::npos) << *text;
    EXPECT_NE(text->find("Zo\u00EB"), std::string::npos) << *text;
    // The first person's name is drawn again in the second one's panel, so the replacement has to
    // reach that line too.
    EXPECT_NE(text->find("Compatibility with a\uFFFDb\uFFFDc:"), std::string::npos) << *text;
}

TEST_F(SheetTest, BadArgumentsAreOneLineAndStatus2) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The numbers 99 and 6 lie just below their ranges. Two cases pass a valid value to a format
    // that does not take the option.
    for (const Case& c : {
             Case{{"--format", "pdf", "--paper", "a3"},
                  "wavecycle-report: --paper: \"a3\" is not one of a4, letter\n"},
             Case{{"--format", "text", "--paper", "a4"},
                  "wavecycle-report: --paper: only goes with --format pdf, svg or png\n"},
             Case{{"--format", "pdf", "--width", "600"},
                  "wavecycle-report: --width: only goes with --format png\n"},
             Case{{"--format", "png", "--width", "99"},
                  "wavecycle-report: --width: \"99\" is not a whole number from 100 to 4000\n"},
             Case{{"--format", "svg", "--days", "400"},
                  "wavecycle-report: --days: a sheet shows 7 to 366 days, not 400\n"},
             Case{{"--format", "pdf", "--days", "6"},
                  "wavecycle-report: --days: a sheet shows 7 to 366 days, not 6\n"},
         }) {
        const auto run = RunReport(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.error;
        // The whole of standard error is compared, so a second line or a usage text would fail,
        // and the next check makes sure that no part of a sheet was written.
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(SheetTest, ATerminalIsRefused) {
    // A pseudo-terminal stands in for a user's screen. O_NOCTTY keeps it from becoming the test
    // process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // Access must be granted and the lock released before the other end can be opened, which the
    // child does when it starts.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const auto run = RunReport({"--date", kFixedDate, "--format", "pdf"}, {}, ptsname(master));
    // Closed only after the run: the child's standard output is the other end, which needs this
    // one open.
    close(master);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "wavecycle-report: --format pdf: redirect it to a file\n");
}

}  // namespace
