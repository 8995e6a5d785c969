#pragma once
// A printout in the print flow: a layout step that yields the page count for
// a device before the first page, then one drawing call per page. Print, print
// preview, PDF files and images all run the same two steps, so they draw the
// same content.

#include <QImage>
#include <QPageLayout>
#include <QString>

#include "platform/file.h"
#include "print/print_layout.h"
#include "print/print_units.h"

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

namespace brindle {

class Printout {
public:
    virtual ~Printout() = default;
    // Lays the printout out for a device; returns the page count (at least 1).
    virtual int layout(const DeviceMetrics& device) = 0;
    // Draws page `page` (from 1) of the last layout.
    virtual void paintPage(QPainter& painter, int page) const = 0;
};

// A printout whose layout is a PrintLayout of elements.
class ElementPrintout : public Printout {
public:
    int layout(const DeviceMetrics& device) final;
    void paintPage(QPainter& painter, int page) const final;
    const PrintLayout& currentLayout() const { return layout_; }

protected:
    virtual PrintLayout makeLayout(const DeviceMetrics& device) const = 0;

private:
    PrintLayout layout_;
};

// The device's resolution and printable area as the layouts read them.
DeviceMetrics metricsOf(const QPaintDevice& device);

// Lays the printout out for the device and draws pages `from` to `to`
// (from 1; 0 for the first or the last page), a new device page for each.
// Returns the printout's page count, or 0 when the device cannot be painted on.
int printPages(Printout& printout, QPagedPaintDevice& device, int from = 0, int to = 0);

// One page drawn on a white greyscale image of the metrics' size and resolution.
QImage renderPage(Printout& printout, int page, const DeviceMetrics& device);

// How a PDF file is laid out and named inside.
struct PdfSettings {
    QPageLayout page;
    int resolution = 600;  // dots per inch the layout is made for
    QString title;
    QString creator;
};

// Draws pages `from` to `to` (as printPages()) into a PDF made in memory and
// saves it to `path` as every file is saved (platform::replaceFile): the old
// file is replaced only by the whole new one, and never through a link
// another user planted in a shared folder. Returns the printout's page
// count, or 0 when the drawing or the save (`written` says why) failed.
int savePdf(Printout& printout, const QString& path, const PdfSettings& settings, int from, int to,
            platform::FileWriteResult& written);

// Every page into a PDF file at 600 dpi on Letter paper with quarter-inch
// margins. Returns false when the file cannot be written.
bool writePdf(Printout& printout, const QString& path);

}  // namespace brindle
