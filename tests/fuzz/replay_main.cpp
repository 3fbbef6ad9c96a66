// Feeds every file of the seed corpus (crash inputs included) to the fuzz entry point, so
// what the fuzzer once found stays fixed in every ordinary build.
#include "fuzz_entry.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUIB_FUZZ_CORPUS_DIR);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    int replayed = 0;
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(info.filePath()));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        ++replayed;
    }
    std::printf("%d corpus files replayed from %s\n", replayed, qPrintable(folder));
    return replayed > 0 ? 0 : 1;
}
