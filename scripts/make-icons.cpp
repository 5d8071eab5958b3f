// Draws the program's pictures (platform/qt/icons/*.png). Not part of the build:
//   g++ -std=c++20 -fPIC -DOUT='"platform/qt/icons"' scripts/make-icons.cpp \
//       $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make-icons && QT_QPA_PLATFORM=offscreen
//       /tmp/make-icons
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
// A square ARGB canvas filled with transparency, so everything left unpainted stays see-through in
// the saved PNG.
static QImage Canvas(int s) {
    QImage i(s, s, QImage::Format_ARGB32);
    i.fill(Qt::transparent);
    return i;
}
// OUT comes from the compiler command line, and every picture is written there as its name plus
// ".png".
static void Save(const QImage& i, const QString& n) {
    i.save(QString(OUT) + "/" + n + ".png");
}
// Horizontal margin m is 0.16 s and the vertical margin 0.08 s; f is the size of the cut corner.
// For s = 48 the sheet runs from (7.68, 3.84) to (40.32, 44.16), with a 12-pixel diagonal cut at
// the top right.
static void Page(QPainter& p, int s, QColor fill) { // a sheet with a folded corner
    qreal m = s * 0.16, w = s - 2 * m, h = s - s * 0.08 * 2;
    QPainterPath path;
    qreal f = s * 0.25;
    path.moveTo(m, s * 0.08);
    path.lineTo(m + w - f, s * 0.08);
    path.lineTo(m + w, s * 0.08 + f);
    path.lineTo(m + w, s * 0.08 + h);
    path.lineTo(m, s * 0.08 + h);
    path.closeSubpath();
    // The outline pen is s/24 wide, 2 pixels at 48, and stays set for the fold triangle drawn
    // next.
    p.setPen(QPen(QColor(60, 60, 90), s / 24.0));
    p.setBrush(fill);
    p.drawPath(path);
    // The fold triangle is drawn over the cut corner in a lighter fill, with the same outline.
    QPainterPath fold;
    fold.moveTo(m + w - f, s * 0.08);
    fold.lineTo(m + w - f, s * 0.08 + f);
    fold.lineTo(m + w, s * 0.08 + f);
    p.setBrush(QColor(220, 220, 235));
    p.drawPath(fold);
}
static void Bars(QPainter& p, int s) { // the checker's motif: bands compared
    QColor c[3] = {QColor(158, 160, 238), QColor(204, 153, 255), QColor(90, 110, 210)};
    qreal h[5] = {0.35, 0.55, 0.42, 0.7, 0.5};
    qreal bw = s * 0.1;
    for (int k = 0; k < 5; ++k) {
        p.setPen(Qt::NoPen);
        p.setBrush(c[k % 3]);
        p.drawRect(
            QRectF(s * 0.24 + k * (bw + s * 0.02), s * 0.86 - h[k] * s * 0.6, bw, h[k] * s * 0.6));
    }
}
int main(int argc, char** argv) {
    // The application object lives for the whole run, around all the painting below.
    QGuiApplication app(argc, argv);
    { // 128 application
        // Each size is drawn separately rather than scaled; the 48-pixel picture gets the plain
        // name and the 128-pixel one the "-large" suffix.
        for (int s : {48, 128}) {
            QImage i = Canvas(s);
            QPainter p(&i);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient g(0, 0, 0, s);
            g.setColorAt(0, QColor(120, 110, 230));
            g.setColorAt(1, QColor(60, 50, 160));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            // A rounded square inset by 0.04 s with a 0.18 s corner radius, filled with the
            // gradient running from top to bottom.
            p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
            QColor c[2] = {QColor(204, 153, 255), QColor(158, 200, 255)};
            qreal h[5] = {0.3, 0.5, 0.38, 0.66, 0.46};
            // Bars in two alternating colours, spaced 0.13 s apart and standing on 0.8 s.
            for (int k = 0; k < 5; ++k) {
                p.setBrush(c[k % 2]);
                p.drawRect(QRectF(s * 0.18 + k * s * 0.13, s * 0.8 - h[k] * s * 0.8, s * 0.1,
                                  h[k] * s * 0.8));
            }
            p.setPen(
                QPen(QColor(255, 230, 90), s / 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // Without clearing the brush, the open check-mark path would be filled with the last
            // bar colour.
            p.setBrush(Qt::NoBrush);
            QPainterPath ck;
            ck.moveTo(s * 0.22, s * 0.5);
            ck.lineTo(s * 0.42, s * 0.7);
            ck.lineTo(s * 0.8, s * 0.22);
            p.drawPath(ck);
            // The painter is ended before saving so the image is no longer being painted on when
            // it is written.
            p.end();
            Save(i, s == 48 ? "128" : "128-large");
        }
    }
    { // 129 document
        for (int s : {48, 128}) {
            QImage i = Canvas(s);
            QPainter p(&i);
            p.setRenderHint(QPainter::Antialiasing);
            // The sheet comes first so the bars are painted on top of it.
            Page(p, s, Qt::white);
            Bars(p, s);
            p.end();
            Save(i, s == 48 ? "129" : "129-large");
        }
    }
    { // 134 new file
        int s = 48;
        QImage i = Canvas(s);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        Page(p, s, Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 200, 40));
        QPointF c(s * 0.72, s * 0.72);
        // Eight thin rectangles, 45 degrees apart, each centred on c; at s = 48 c is (34.56,
        // 34.56) and each ray is 2.88 × 21.12.
        for (int k = 0; k < 8; ++k) {
            // Saving and restoring around each ray keeps the translation and rotation from
            // building up from one ray to the next.
            p.save();
            p.translate(c);
            p.rotate(k * 45);
            p.drawRect(QRectF(-s * 0.03, -s * 0.22, s * 0.06, s * 0.44));
            p.restore();
        }
        // The darker disc over the middle covers the point where the rays cross.
        p.setBrush(QColor(255, 170, 0));
        p.drawEllipse(c, s * 0.1, s * 0.1);
        p.end();
        Save(i, "134");
    }
    { // 135 open folder
        int s = 48;
        QImage i = Canvas(s);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(140, 100, 20), s / 24.0));
        p.setBrush(QColor(240, 200, 90));
        // The back panel, with its tab, is drawn first so the front panel covers its lower part.
        QPainterPath back;
        back.moveTo(s * 0.06, s * 0.2);
        back.lineTo(s * 0.36, s * 0.2);
        back.lineTo(s * 0.44, s * 0.28);
        back.lineTo(s * 0.86, s * 0.28);
        back.lineTo(s * 0.86, s * 0.84);
        back.lineTo(s * 0.06, s * 0.84);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(QColor(255, 225, 130));
        QPainterPath front;
        // The top edge of the front runs from 0.18 s to 0.98 s and the bottom edge from 0.06 s to
        // 0.86 s, which slants it and lets it stick out past the back panel.
        front.moveTo(s * 0.18, s * 0.44);
        front.lineTo(s * 0.98, s * 0.44);
        front.lineTo(s * 0.86, s * 0.84);
        front.lineTo(s * 0.06, s * 0.84);
        front.closeSubpath();
        p.drawPath(front);
        p.end();
        Save(i, "135");
    }
    { // 140 delete
        int s = 48;
        QImage i = Canvas(s);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        // Two crossing strokes s/7 wide, about 6.9 pixels at 48, with round ends.
        p.setPen(QPen(QColor(200, 30, 30), s / 7.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.22, s * 0.22), QPointF(s * 0.78, s * 0.78));
        p.drawLine(QPointF(s * 0.78, s * 0.22), QPointF(s * 0.22, s * 0.78));
        p.end();
        Save(i, "140");
    }
    { // 141 edit
        int s = 48;
        QImage i = Canvas(s);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin is moved to the centre and turned 45 degrees, so shapes laid out along the
        // vertical axis come out diagonal.
        p.translate(s * 0.5, s * 0.5);
        p.rotate(45);
        p.setPen(QPen(QColor(40, 40, 40), s / 24.0));
        p.setBrush(QColor(250, 200, 60));
        // The body runs from -0.42 s to 0.18 s on the turned axis, the band above it from -0.48 s
        // to -0.40 s, and the tip from 0.18 s to its point at 0.42 s.
        p.drawRect(QRectF(-s * 0.1, -s * 0.42, s * 0.2, s * 0.6));
        p.setBrush(QColor(240, 150, 150));
        p.drawRect(QRectF(-s * 0.1, -s * 0.48, s * 0.2, s * 0.08));
        QPainterPath tip;
        tip.moveTo(-s * 0.1, s * 0.18);
        tip.lineTo(s * 0.1, s * 0.18);
        tip.lineTo(0, s * 0.42);
        tip.closeSubpath();
        p.setBrush(QColor(245, 225, 190));
        p.drawPath(tip);
        p.end();
        Save(i, "141");
    }
    { // 57603 save
        int s = 48;
        QImage i = Canvas(s);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(30, 40, 90), s / 24.0));
        p.setBrush(QColor(70, 100, 190));
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), s * 0.06, s * 0.06);
        p.setBrush(Qt::white);
        // The white rectangle touches the top edge of the body, and the grey one sits above the
        // bottom.
        p.drawRect(QRectF(s * 0.24, s * 0.1, s * 0.52, s * 0.3));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(s * 0.28, s * 0.56, s * 0.44, s * 0.34));
        p.end();
        Save(i, "57603");
    }
    { // 12004 warning bitmap
        // Drawn at 32 pixels only; the pen width of 1.5 and the corner radius of 2 are fixed
        // rather than scaled with s.
        int s = 32;
        QImage i = Canvas(s);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath t;
        t.moveTo(s * 0.5, s * 0.06);
        t.lineTo(s * 0.96, s * 0.92);
        t.lineTo(s * 0.04, s * 0.92);
        t.closeSubpath();
        p.setPen(QPen(QColor(120, 80, 0), 1.5));
        p.setBrush(QColor(255, 205, 40));
        p.drawPath(t);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // The bar and the dot inside the triangle, with no outline.
        p.drawRoundedRect(QRectF(s * 0.44, s * 0.32, s * 0.12, s * 0.36), 2, 2);
        p.drawEllipse(QPointF(s * 0.5, s * 0.8), s * 0.07, s * 0.07);
        p.end();
        Save(i, "12004");
    }
    return 0;
}
