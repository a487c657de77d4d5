#include "qt/DropPaths.h"

#include <QList>
#include <QUrl>

namespace zentavo::app {

namespace {

// Percent-encodes bytes that a URI may not hold raw (controls, space, 8-bit), because QUrl
// reads its input as UTF-8 and would replace bytes of other encodings.
QByteArray EscapeRawBytes(const QByteArray& line) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(line.size());
    for (char ch : line) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b >= 0x7F) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

bool IsLocalFileUrl(const QUrl& url) {
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::vector<std::string> LocalPathsFromUriList(const QByteArray& uriList) {
    std::vector<std::string> paths;
    const QList<QByteArray> lines = uriList.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();  // drops the CR of CRLF line ends as well
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(EscapeRawBytes(line));
        if (!IsLocalFileUrl(url))
            continue;
        const QByteArray encodedPath = url.path(QUrl::FullyEncoded).toLatin1();
        const QByteArray path = QByteArray::fromPercentEncoding(encodedPath);
        if (!path.isEmpty())
            paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    return paths;
}

}  // namespace zentavo::app
