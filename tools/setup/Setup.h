#pragma once

// The setup tool's work, kept apart from its main() so that tests can run it.

namespace Setup
{

// The language of the game's texts for a user whose locale variables are these (null or empty when
// unset): "Russian" when the one that decides the language of messages (LC_ALL, else LC_MESSAGES,
// else LANG) names Russian, else "English".
const char* ChooseLanguage(const char* pszLcAll, const char* pszLcMessages, const char* pszLang);

// castelon-setup with its arguments (argv[0] is the program): records the installation in the
// user's settings. Returns the exit code: 0 done (or the usage text asked for), 1 failed, 2 wrong
// arguments.
int Run(int argc, const char* const* argv);

} // namespace Setup
