// Explorer's menu entries "缩小到 800/1000/1200 像素" as DropTarget verbs: the program is also a COM
// local server, started by COM with "-Embedding" after the entry's own arguments. Explorer calls
// DragEnter and Drop once with the whole selection as one data object, however many items it has.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

// The class of the menu entry for the size text `sizeText` ("800", "1000", "1200"), or nullptr
// for any other text. Each size has a class of its own because Drop is not told which entry was
// chosen; the installer registers the same identifiers.
const CLSID* DropTargetClassFor(const std::string& sizeText);

// What one Drop delivered.
struct DroppedSelection {
    std::vector<std::string> paths;   // file-system paths (UTF-8), in the data object's order
    std::vector<std::string> unread;  // display names of items without a file-system path
};

// Registers the class of `sizeText` and serves it until the first Drop arrives, and returns what
// it held; returns nothing when no Drop came (the client let go of the object without one, or
// no client came at all). Drop returns at once: the caller runs the selection afterwards.
// `*error` says why serving failed (an unknown size, COM refused the class).
std::optional<DroppedSelection> ServeDropTarget(const std::string& sizeText, std::string* error);
