#pragma once

// Profiles of the arrangement: named copies of the layout file in the profile folder,
// "<name>.xml" each. The folder holds nothing else of ours; it is listed afresh whenever the
// menu opens.
#include <QString>
#include <QStringList>

struct TAppContext;

// The profiles in the folder: the names of its plain files ending in ".xml" (that ending in
// lower case, as the files are written), without it, sorted without regard to case. Folders are
// never listed, whatever their names. An absent folder has none.
QStringList ProfileNames(const QString& profileDir);

// Why a typed name cannot name a profile file, or an empty text when it can: not ".", "..",
// nothing but spaces, no "/" and no control characters, and short enough for the file system
// with its ".xml". An empty name is not a problem here: the caller takes it as a cancel. The
// text is in the language of the context's reader.
QString ProfileNameProblem(const TAppContext& context, const QString& name);

// Whether the folder already has a profile, or anything else, of that name, letter case aside:
// two profiles whose names differ only in case would look alike in the menu.
bool ProfileExists(const QString& profileDir, const QString& name);

// The profile's file: folder + name + ".xml".
QString ProfileFile(const QString& profileDir, const QString& name);

// Why the profile's file cannot be restored from (missing, not a file, unreadable, damaged), or
// an empty text when it reads whole, in the language of the context's reader. Nothing is
// changed, moved or created.
QString ProfileReadProblem(const TAppContext& context, const QString& profileDir,
                           const QString& name);
