/*
 * Turns the locale set in the environment into a numeric identifier. SystemLocaleId picks one
 * variable and passes its value to LocaleIdFromPosixName, which strips and normalises the name,
 * then looks it up with its territory and after that by language alone. Both lookups use one hash
 * built from a constant table, and 0 stands for no match throughout.
 */
#include "platform/SystemLocale.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// POSIX language_COUNTRY names and the numeric locale identifiers they stand for. A bare
// language maps to its main country's identifier.
struct LocaleRow {
    // Must have the form the lookup builds: lower-case language, then '_' and an upper-case
    // territory. A row written otherwise would never be found.
    const char* name;
    int id;
};

// A territory without a row falls back to its language: sq_AL gives 1052 through "sq".
constexpr LocaleRow localeTable[] = {
    {"ar", 1025},    {"ar_SA", 1025},  {"ar_IQ", 2049},  {"ar_EG", 3073},   {"bg", 1026},
    {"bg_BG", 1026}, {"ca", 1027},     {"ca_ES", 1027},  {"zh_TW", 1028},   {"zh_HK", 3076},
    {"zh_CN", 2052}, {"zh_SG", 4100},  {"zh_MO", 5124},  {"zh", 2052},      {"cs", 1029},
    {"cs_CZ", 1029}, {"da", 1030},     {"da_DK", 1030},  {"de", 1031},      {"de_DE", 1031},
    {"de_CH", 2055}, {"de_AT", 3079},  {"de_LU", 4103},  {"de_LI", 5127},   {"el", 1032},
    {"el_GR", 1032}, {"en", 1033},     {"en_US", 1033},  {"en_GB", 2057},   {"en_AU", 3081},
    {"en_CA", 4105}, {"en_NZ", 5129},  {"en_IE", 6153},  {"en_ZA", 7177},   {"es", 3082},
    {"es_ES", 3082}, {"es_MX", 2058},  {"es_US", 21514}, {"es_419", 58378}, {"es_AR", 11274},
    {"es_CO", 9226}, {"es_CL", 13322}, {"fi", 1035},     {"fi_FI", 1035},   {"fr", 1036},
    {"fr_FR", 1036}, {"fr_BE", 2060},  {"fr_CA", 3084},  {"fr_CH", 4108},   {"fr_LU", 5132},
    {"he", 1037},    {"he_IL", 1037},  {"iw", 1037},     {"hu", 1038},      {"hu_HU", 1038},
    {"is", 1039},    {"is_IS", 1039},  {"it", 1040},     {"it_IT", 1040},   {"it_CH", 2064},
    {"ja", 1041},    {"ja_JP", 1041},  {"ko", 1042},     {"ko_KR", 1042},   {"nl", 1043},
    {"nl_NL", 1043}, {"nl_BE", 2067},  {"nb", 1044},     {"nb_NO", 1044},   {"no", 1044},
    {"no_NO", 1044}, {"nn", 2068},     {"nn_NO", 2068},  {"pl", 1045},      {"pl_PL", 1045},
    {"pt_BR", 1046}, {"pt", 2070},     {"pt_PT", 2070},  {"ro", 1048},      {"ro_RO", 1048},
    {"ru", 1049},    {"ru_RU", 1049},  {"hr", 1050},     {"hr_HR", 1050},   {"sk", 1051},
    {"sk_SK", 1051}, {"sq", 1052},     {"sv", 1053},     {"sv_SE", 1053},   {"sv_FI", 2077},
    {"th", 1054},    {"th_TH", 1054},  {"tr", 1055},     {"tr_TR", 1055},   {"id", 1057},
    {"id_ID", 1057}, {"uk", 1058},     {"uk_UA", 1058},  {"sl", 1060},      {"sl_SI", 1060},
    {"et", 1061},    {"et_EE", 1061},  {"lv", 1062},     {"lv_LV", 1062},   {"lt", 1063},
    {"lt_LT", 1063}, {"vi", 1066},     {"vi_VN", 1066},  {"hi", 1081},      {"hi_IN", 1081},
};

const QHash<QString, int>& Table() {
    // Built on the first call and kept from then on; C++ makes this initialisation thread-safe.
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const LocaleRow& row : localeTable)
            t.insert(QString::fromLatin1(row.name), row.id);
        return t;
    }();
    return table;
}

} // namespace

int LocaleIdFromPosixName(const QString& name) {
    // language[_territory][.codeset][@modifier]
    QString base = name.trimmed();
    // Cuts at whichever mark comes first, so "de_DE.UTF-8@euro" loses codeset and modifier
    // together.
    const qsizetype cut = base.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0)
        base.truncate(cut);
    // Accepts the hyphenated form too: "en-gb" becomes "en_gb", then "en" and "GB", and gives
    // 2057.
    base.replace(QLatin1Char('-'), QLatin1Char('_'));
    // Tested after the cut, so "C.UTF-8" counts as "C" as well.
    if (base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX"))
        return 0;
    const qsizetype underscore = base.indexOf(QLatin1Char('_'));
    QString language = (underscore < 0 ? base : base.left(underscore)).toLower();
    const QString territory = underscore < 0 ? QString() : base.mid(underscore + 1).toUpper();
    const auto& table = Table();
    if (!territory.isEmpty()) {
        // "de_AT.UTF-8" arrives here as "de" and "AT" and gives 3079; "de_BE" has no row and goes
        // on to "de", 1031.
        const auto full = table.constFind(language + QLatin1Char('_') + territory);
        if (full != table.cend())
            return *full;
    }
    const auto bare = table.constFind(language);
    return bare != table.cend() ? *bare : 0;
}

int SystemLocaleId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        // The first variable that is not empty decides, even when its name is unknown: LC_ALL=C
        // with LANG=de_DE gives 0, not 1031. An empty variable counts as unset.
        if (!value.isEmpty())
            return LocaleIdFromPosixName(value);
    }
    return 0;
}
