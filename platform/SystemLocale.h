#pragma once

#include <QString>

// The system locale as a numeric locale identifier (1033 English (US), 1042 Korean, 3079 German
// (Austria) ...). The POSIX locale is read from LC_ALL, else LC_MESSAGES, else LANG; 0 when none
// is set, it is "C"/"POSIX", or the table does not know it.
int SystemLocaleId();
// The identifier for one POSIX locale name ("de_AT.UTF-8", "ko_KR", "pt_BR@euro", "fr"); a bare
// language gives its main country's identifier; 0 when unknown.
int LocaleIdFromPosixName(const QString& name);
