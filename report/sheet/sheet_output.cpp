/*
 * Turns a report into PDF, SVG or PNG bytes by drawing its pages with cairo and streaming them
 * into the caller's ReportWriter. `WriteSheet` picks the path: PDF and SVG share a vector surface
 * measured in points, while PNG is drawn into an image first and encoded afterwards. Both paths
 * end in `Finish`, which closes the surface and tells cairo's own errors from failed writes. An
 * empty result therefore does not mean success by itself: the writer's state has to be checked
 * too.
 */
#include "report/sheet/sheet_output.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <string_view>

#include "report/sheet/sheet_page.h"

namespace {

constexpr double kPngDotsPerInch = 150;

cairo_status_t WriteToReport(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<ReportWriter*>(closure);
    // The writer buffers, so a failure seen here may belong to bytes that an earlier call handed
    // over.
    out->Put(std::string_view(reinterpret_cast<const char*>(data), length));
    return out->Failed() ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// Pages for every four persons; one for none, which shows the title alone.
std::size_t PageCount(const Report& report) {
    const std::size_t persons = report.persons.size();
    // Rounds up: 4 persons give (4 + 3) / 4 = 1 page, 5 give 8 / 4 = 2.
    return persons == 0 ? 1 : (persons + sheet::kPanelsPerPage - 1) / sheet::kPanelsPerPage;
}

sheet::PageSetup Setup(const Report& report, const Options& options, std::int32_t days,
                       std::size_t page) {
    sheet::PageSetup setup;
    setup.paper = sheet::PaperOf(options.paper);
    setup.range = sheet::RangeOf(report.date, days);
    setup.month = days == 0;
    setup.page = page;
    setup.pages = PageCount(report);
    setup.first = page * sheet::kPanelsPerPage;
    return setup;
}

// Cairo's own failure (out of memory, say) in drawing or in the surface, or an empty text; a
// failed write is the writer's.
std::string Finish(cairo_surface_t* surface, cairo_status_t drawing, const ReportWriter& out) {
    // Finishing a PDF or SVG still writes through `WriteToReport`, so the writer has to be alive
    // here and its state is read only afterwards. The surface's status must be taken before the
    // surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t status =
        drawing != CAIRO_STATUS_SUCCESS ? drawing : cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status == CAIRO_STATUS_SUCCESS || out.Failed()) {
        return {};
    }
    return cairo_status_to_string(status);
}

std::string WriteVector(const Report& report, const Options& options, std::int32_t days,
                        ReportWriter& out) {
    const sheet::PaperSize paper = sheet::PaperOf(options.paper);
    cairo_surface_t* surface =
        options.format == OutputFormat::Pdf
            ? cairo_pdf_surface_create_for_stream(WriteToReport, &out, paper.width, paper.height)
            : cairo_svg_surface_create_for_stream(WriteToReport, &out, paper.width, paper.height);
    if (options.format == OutputFormat::Pdf) {
        cairo_pdf_surface_set_metadata(
            surface, CAIRO_PDF_METADATA_TITLE,
            sheet::SheetTitle(report.date, sheet::RangeOf(report.date, days), days == 0).c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "wavecycle-report");
    }
    cairo_t* cr = cairo_create(surface);
    const std::size_t pages = options.format == OutputFormat::Pdf ? PageCount(report) : 1;
    for (std::size_t page = 0; page < pages && !out.Failed(); ++page) {
        sheet::DrawPage(cr, report, Setup(report, options, days, page));
        // The page goes out now; what cairo keeps for the end is the fonts' glyphs.
        cairo_show_page(cr);
        cairo_surface_flush(surface);
    }
    // A context keeps its first error, so one look after the loop covers the drawing on every
    // page. It has to be read before the context is destroyed.
    const cairo_status_t drawing = cairo_status(cr);
    cairo_destroy(cr);
    return Finish(surface, drawing, out);
}

std::string WritePng(const Report& report, const Options& options, std::int32_t days,
                     ReportWriter& out) {
    const sheet::PaperSize paper = sheet::PaperOf(options.paper);
    // Pixels a point. Without a requested width this is 150 / 72 = 2.083, which makes A4 1240 by
    // 1754 pixels.
    const double scale =
        options.pngWidth > 0 ? options.pngWidth / paper.width : kPngDotsPerInch / 72.0;
    const int width = static_cast<int>(std::lround(paper.width * scale));
    const int height = static_cast<int>(std::lround(paper.height * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // Scaled by the rounded pixel sizes and not by `scale`, so that the page meets the image's
    // edges exactly in both directions.
    cairo_scale(cr, static_cast<double>(width) / paper.width,
                static_cast<double>(height) / paper.height);
    sheet::DrawPage(cr, report, Setup(report, options, days, 0));
    const cairo_status_t drawing = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // After a failed drawing no PNG bytes are written; the reason goes back through `Finish`.
    if (drawing == CAIRO_STATUS_SUCCESS) {
        cairo_surface_write_to_png_stream(surface, WriteToReport, &out);
    }
    return Finish(surface, drawing, out);
}

}  // namespace

std::string WriteSheet(const Report& report, const Options& options, std::int32_t days,
                       ReportWriter& out) {
    if (options.format == OutputFormat::Png) {
        return WritePng(report, options, days, out);
    }
    return WriteVector(report, options, days, out);
}
