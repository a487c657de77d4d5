// Turning a drop's text/uri-list into the local paths the batch works on.
#pragma once

#include <QByteArray>
#include <string>
#include <vector>

namespace zentavo::app {

// The local files named by a text/uri-list payload, in list order, as raw path bytes: each
// file URL's path is percent-decoded byte for byte, so names that are not UTF-8 survive.
// Comment lines, empty lines, other schemes and file URLs of another host are left out.
std::vector<std::string> LocalPathsFromUriList(const QByteArray& uriList);

}  // namespace zentavo::app
