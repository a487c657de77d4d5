// One drop from a selection: Explorer starts one process per selected item for a menu entry.
// The first process of such a start gathers the paths of the others before its window opens;
// each later one hands its paths over and ends.
#pragma once

#include <string>
#include <vector>

// Called at start with the program's paths and the size text they are for. Returns true when
// the paths went to another process that is gathering (this one then ends at once). Otherwise
// this process gathers: `*paths` gains the paths the others hand over until none has come for a
// short while, and the caller runs them all as one drop.
bool HandOverOrGather(const std::string& sizeText, std::vector<std::string>* paths);
