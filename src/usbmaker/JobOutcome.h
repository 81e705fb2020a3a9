#pragma once

#include "engine/TaskKind.h"

#include <string>

// What the user is told when a make (kind 3) or an upgrade write (kind 4)
// ends: the job's message, or its success text when there is none.
std::string StickJobEndText(TTaskKind kind, const std::string& lastError);
