// Draws the browser's stock preview pictures: two scenes at 4:3 ("dp1.bmp", "dp2.bmp") and at
// 16:9 ("dwp1.bmp", "dwp2.bmp"). Thumbnails of effects show the first scene; transitions go
// from the first to the second. Drawn here so that no picture from elsewhere is shipped.
//   previewpictures <folder>
// Each picture is written whole or not at all. Exit status: 0 done, 1 the work failed, 2 a
// wrong command line.
#include "pictures/FxOutputFile.h"
#include "pictures/FxOutputFolder.h"
#include "pictures/FxToolCommand.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

// A dawn over layered hills.
QImage Dawn(int width, int height)
{
    // The image starts with undefined pixels; the sky fill below covers all of it.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(24, 32, 86));
    sky.setColorAt(0.45, QColor(196, 92, 96));
    // Below the last stop the gradient keeps its colour, so at height 480 the sky is even from row
    // 336 down, where the hills cover most of it.
    sky.setColorAt(0.7, QColor(250, 186, 104));
    painter.fillRect(image.rect(), sky);

    const QPointF sun(width * 0.62, height * 0.56);
    QRadialGradient glow(sun, height * 0.45);
    glow.setColorAt(0.0, QColor(255, 244, 200, 230));
    glow.setColorAt(0.12, QColor(255, 226, 150, 200));
    // Alpha reaches 0 exactly at the ellipse's radius, so the glow fades into the sky without a
    // visible rim.
    glow.setColorAt(1.0, QColor(255, 180, 120, 0));
    // This stays in force for the hills too, which are therefore filled without outlines.
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(sun, height * 0.45, height * 0.45);

    const QColor hills[] = { QColor(120, 70, 110), QColor(78, 48, 92), QColor(40, 30, 62), QColor(18, 16, 34) };
    for (int layer = 0; layer < 4; ++layer) {
        QPainterPath path;
        // The layers start at 0.62, 0.72, 0.82 and 0.92 of the height and are drawn from the
        // farthest to the nearest, so the darker hills in front overlap those behind. Another
        // order would hide the lower ones.
        const double base = height * (0.62 + 0.1 * layer);
        path.moveTo(0, height);
        // The width should be a multiple of 4, as 640 is, for the last point to fall on the right
        // edge.
        for (int x = 0; x <= width; x += 4) {
            const double t = double(x) / width;
            // Two sines of different pace make the ridge irregular, and `layer` shifts both so
            // that no two ridges run parallel.
            const double y = base - height * 0.06 * std::sin(t * (5 + 2 * layer) + layer * 1.7) -
                             height * 0.03 * std::sin(t * 17 + layer);
            path.lineTo(x, y);
        }
        path.lineTo(width, height);
        path.closeSubpath();
        painter.setBrush(hills[layer]);
        painter.drawPath(path);
    }
    return image;
}

// A sea under a clear sky with a sail and floating lights.
QImage Sea(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height * 0.55);
    sky.setColorAt(0.0, QColor(40, 120, 200));
    sky.setColorAt(1.0, QColor(170, 220, 240));
    painter.fillRect(QRectF(0, 0, width, height * 0.55), sky);
    QLinearGradient sea(0, height * 0.55, 0, height);
    sea.setColorAt(0.0, QColor(20, 120, 140));
    sea.setColorAt(1.0, QColor(4, 40, 70));
    // Starts at 0.55 of the height, exactly where the sky's rectangle ends, so that together they
    // leave no pixel undrawn.
    painter.fillRect(QRectF(0, height * 0.55, width, height * 0.45), sea);

    painter.setPen(QPen(QColor(200, 240, 250, 120), 2));
    for (int row = 0; row < 14; ++row) {
        // The squared row widens the gaps towards the viewer: at height 480 the first rows lie
        // about 1 and 3 pixels apart, the last two about 26.
        const double y = height * 0.58 + row * row * height * 0.0022;
        // The start shifts by 37 pixels a row, modulo 60 (0, 37, 14, ...), so the dashes do not
        // line up in columns.
        for (int x = (row * 37) % 60; x < width; x += 60 + row * 6)
            painter.drawLine(QPointF(x, y), QPointF(x + 18 + row * 2, y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 245));
    QPainterPath sail;
    sail.moveTo(width * 0.3, height * 0.52);
    sail.lineTo(width * 0.3, height * 0.24);
    sail.lineTo(width * 0.4, height * 0.52);
    sail.closeSubpath();
    painter.drawPath(sail);
    painter.setBrush(QColor(120, 60, 40));
    painter.drawRect(QRectF(width * 0.26, height * 0.53, width * 0.16, height * 0.025));
    for (int light = 0; light < 9; ++light) {
        // Multiplying by 5 modulo 7 scatters the heights without random numbers, in steps 0, 5, 3,
        // 1, 6, 4, 2, 0, 5, so each run draws the same picture.
        const QPointF centre(width * (0.55 + 0.05 * light), height * (0.18 + 0.035 * ((light * 5) % 7)));
        QRadialGradient bokeh(centre, height * 0.05);
        bokeh.setColorAt(0.0, QColor(255, 250, 210, 200));
        bokeh.setColorAt(1.0, QColor(255, 250, 210, 0));
        painter.setBrush(bokeh);
        painter.drawEllipse(centre, height * 0.05, height * 0.05);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const FxToolCommand command("previewpictures",
        "usage: previewpictures <folder>\n"
        "Draws the browser's stock preview pictures dp1.bmp, dp2.bmp (4:3), dwp1.bmp, dwp2.bmp (16:9).\n");
    // Asked before the argument count is checked, so --help works beside other arguments.
    if (command.AnswersHelp(argc, argv))
        return kFxToolDone;
    // A leading dash is taken for a mistyped option; a folder of such a name can be given as
    // "./-name".
    if (argc != 2 || argv[1][0] == '-')
        return command.Usage();
    // Raster drawing only (no text): no application object is needed.
    const std::string folder = argv[1];
    // Each early return below runs its destructor, which removes the new folders if no picture has
    // reached them yet.
    FxOutputFolder made;
    std::string error;
    if (!made.Make(folder, error))
        return command.Fail(error);
    // All four are drawn before the first is written. The wide ones are drawn anew from fractions
    // of their size, not stretched from the 4:3 ones.
    const struct {
        const char* name;
        QImage picture;
    } pictures[] = {
        { "dp1.bmp", Dawn(640, 480) },
        { "dp2.bmp", Sea(640, 480) },
        { "dwp1.bmp", Dawn(640, 360) },
        { "dwp2.bmp", Sea(640, 360) },
    };
    for (const auto& picture : pictures) {
        // Encoding into memory first means a failing encoder never touches the target file.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const std::string path = folder + "/" + picture.name;
        if (!picture.picture.save(&buffer, "BMP"))
            return command.Fail("cannot write " + path + ": the picture cannot be encoded");
        if (!FxWriteOutputFile(path, std::string_view(bytes.constData(), size_t(bytes.size())), error))
            return command.Fail(error);
    }
    made.Keep();
    return kFxToolDone;
}
