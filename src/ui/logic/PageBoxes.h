#pragma once

// The message boxes a page shows, as its presenter asks for them.
enum class TPageButtons { Ok, OkCancel, YesNoCancel };
enum class TPageIcon { Information, Question, Error };
enum class TPageAnswer { Ok, Cancel, Yes, No };
