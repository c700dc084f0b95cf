// scale_icon SOURCE.png OUTPUT_DIR NAME SIZE...
// Writes OUTPUT_DIR/<SIZE>x<SIZE>/apps/NAME.png for each size, the layout of an icon theme,
// so one square source icon gives every size the hicolor theme looks up.

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: scale_icon SOURCE.png OUTPUT_DIR NAME SIZE...\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);

    const QImage image(source);
    if (image.isNull()) {
        std::fprintf(stderr, "scale_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    if (image.width() != image.height()) {
        std::fprintf(stderr, "scale_icon: %s is %dx%d; an application icon must be square\n", argv[1], image.width(),
                     image.height());
        return 1;
    }

    for (int i = 4; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        // Enlarging would install a blurred icon under a size that promises detail.
        if (size <= 0 || size > image.width()) {
            std::fprintf(stderr, "scale_icon: cannot make a %s px icon from a %d px source\n", argv[i], image.width());
            return 1;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString target = output.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        const QImage scaled = image.convertToFormat(QImage::Format_ARGB32)
                                  .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!output.mkpath(folder) || !scaled.save(target, "PNG")) {
            std::fprintf(stderr, "scale_icon: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
