/*
 * Runs a printout's two steps, layout() and then paintPage() for each page, for each kind of
 * output. printPages lays the printout out for a paged device and paints a page range on it,
 * renderPage paints one page on a greyscale image, and savePdf renders into a memory buffer
 * through QPdfWriter and only then hands the bytes to platform::replaceFile. writePdf is savePdf
 * with fixed Letter settings and every page. Each driver calls layout() before any paintPage(),
 * since paintPage() draws from the layout that the last layout() call stored.
 */
#include "print/printout.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "print/print_painter.h"

namespace brindle {

int ElementPrintout::layout(const DeviceMetrics& device) {
    // The layout is kept so that paintPage() draws from it. An empty layout gets one blank page,
    // which keeps the count at 1 or more as Printout::layout requires.
    layout_ = makeLayout(device);
    if (layout_.pages.empty()) {
        layout_.pages.emplace_back();
    }
    return layout_.pageCount();
}

void ElementPrintout::paintPage(QPainter& painter, int page) const {
    // A page outside 1 to pageCount of the last layout draws nothing; page 1 is pages[0].
    if (page < 1 || page > layout_.pageCount()) {
        return;
    }
    paintPrintPage(painter, layout_.pages[static_cast<std::size_t>(page - 1)], layout_.dpi);
}

DeviceMetrics metricsOf(const QPaintDevice& device) {
    // Only logicalDpiX is read, because print units convert vertical lengths with the horizontal
    // resolution too.
    return DeviceMetrics{device.logicalDpiX(), device.width(), device.height()};
}

int printPages(Printout& printout, QPagedPaintDevice& device, int from, int to) {
    const int count = printout.layout(metricsOf(device));
    QPainter painter;
    if (!painter.begin(&device)) {
        return 0;
    }
    // Example with count 5: from 0 and to 0 give pages 1 to 5; from 2 and to 9 give 2 to 5; from 7
    // and to 3 give first 5 and clamp(3, 5, 5) = 5, so one page. Since first never exceeds count,
    // the clamp bounds stay ordered.
    const int first = from > 0 ? std::min(from, count) : 1;
    const int last = to > 0 ? std::clamp(to, first, count) : count;
    for (int page = first; page <= last; ++page) {
        // A new device page comes before every page but the first, so no blank page follows the
        // last one.
        if (page != first) {
            device.newPage();
        }
        printout.paintPage(painter, page);
    }
    // A file is written out at the end: a failure shows there.
    return painter.end() ? count : 0;
}

QImage renderPage(Printout& printout, int page, const DeviceMetrics& device) {
    QImage image(device.printableWidth, device.printableHeight, QImage::Format_Grayscale8);
    // Converts dots per inch to dots per meter, for example 600 / 0.0254 rounds to 23622.
    // metricsOf(image) then reads the resolution back from these values.
    const int dotsPerMeter = qRound(device.dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    printout.layout(metricsOf(image));
    QPainter painter(&image);
    printout.paintPage(painter, page);
    return image;
}

int savePdf(Printout& printout, const QString& path, const PdfSettings& settings, int from, int to,
            platform::FileWriteResult& written) {
    // Cleared first, so that when drawing fails `written` carries nothing from an earlier save and
    // no file is touched.
    written = {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(settings.page);
        writer.setResolution(settings.resolution);
        writer.setTitle(settings.title);
        writer.setCreator(settings.creator);
        pages = printPages(printout, writer, from, to);
    }
    // No pages means the drawing failed, so the file at `path` is left as it was.
    if (pages == 0)
        return 0;
    written = platform::replaceFile(QFile::encodeName(path).toStdString(),
                                    {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                     static_cast<std::size_t>(bytes.size())});
    return written.ok() ? pages : 0;
}

bool writePdf(Printout& printout, const QString& path) {
    // Margins of 6.35 mm are a quarter inch; the title and creator are left empty.
    const PdfSettings letter{
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                    QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter),
        600,
        {},
        {}};
    platform::FileWriteResult written;
    // Passing 0 and 0 prints the whole range. The reason for a failed save is dropped, and only
    // success is returned.
    return savePdf(printout, path, letter, 0, 0, written) > 0;
}

}  // namespace brindle
