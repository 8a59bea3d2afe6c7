#include "platform/OpenWith.h"

#include "platform/GioPtr.h"
#include "platform/NaturalOrder.h"
#include "platform/UiText.h"

#include <QFileInfo>

#include <algorithm>
#include <gio/gdesktopappinfo.h>
#include <unistd.h>

namespace {

struct GListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GObjectListPtr = std::unique_ptr<GList, GListDeleter>;

QIcon IconOf(GIcon* icon) {
    if (!icon)
        return {};
    if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        for (const gchar* const* name = names; name && *name; ++name)
            if (QIcon::hasThemeIcon(QString::fromUtf8(*name)))
                return QIcon::fromTheme(QString::fromUtf8(*name));
        return {};
    }
    if (G_IS_FILE_ICON(icon)) {
        GCharPtr path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
        return path ? QIcon(QString::fromUtf8(path.get())) : QIcon();
    }
    return {};
}

TAppChoice ChoiceOf(GAppInfo* app) {
    TAppChoice choice;
    choice.Id = QString::fromUtf8(g_app_info_get_id(app));
    choice.Name = QString::fromUtf8(g_app_info_get_display_name(app));
    choice.Icon = IconOf(g_app_info_get_icon(app));
    return choice;
}

// Appends the application unless the list holds it already (or it has no id to be named by).
void AppendOnce(std::vector<TAppChoice>& choices, GAppInfo* app) {
    const char* id = app ? g_app_info_get_id(app) : nullptr;
    if (!id)
        return;
    const QString name = QString::fromUtf8(id);
    if (std::none_of(choices.begin(), choices.end(),
                     [&name](const TAppChoice& choice) { return choice.Id == name; }))
        choices.push_back(ChoiceOf(app));
}

QByteArray HomeFolder() {
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/'))
        home = g_get_home_dir();
    return home;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
void StartInHome(gpointer home) {
    if (::chdir(static_cast<const char*>(home)) != 0 && ::chdir("/") != 0)
        ::_exit(127);
}

GObjectPtr<GAppInfo> AppWithId(const QString& appId) {
    if (appId.isEmpty())
        return {};
    return GObjectPtr<GAppInfo>(G_APP_INFO(g_desktop_app_info_new(appId.toUtf8().constData())));
}

QString UnknownAppProblem(const QString& appId) {
    return UiText("msgOpenWithUnknownApp", "The application \"%1\" is not installed.").arg(appId);
}

} // namespace

QString ItemContentType(const QByteArray& path) {
    GObjectPtr<GFile> file = FileForPath(path);
    GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    return type ? QString::fromUtf8(type) : QString();
}

QString ContentTypeDescription(const QString& contentType) {
    GCharPtr description(g_content_type_get_description(contentType.toUtf8().constData()));
    const QString text = description ? QString::fromUtf8(description.get()) : QString();
    return text.isEmpty() ? contentType : text;
}

QIcon ContentTypeIcon(const QString& contentType) {
    if (contentType.isEmpty())
        return {};
    GObjectPtr<GIcon> icon(g_content_type_get_icon(contentType.toUtf8().constData()));
    return IconOf(icon.get());
}

std::vector<TAppChoice> AppsForType(const QString& contentType) {
    std::vector<TAppChoice> choices;
    if (contentType.isEmpty())
        return choices;
    const QByteArray type = contentType.toUtf8();
    GObjectPtr<GAppInfo> fallbackDefault(g_app_info_get_default_for_type(type.constData(), FALSE));
    AppendOnce(choices, fallbackDefault.get());
    const GObjectListPtr recommended(g_app_info_get_recommended_for_type(type.constData()));
    for (GList* app = recommended.get(); app; app = app->next)
        AppendOnce(choices, G_APP_INFO(app->data));
    const GObjectListPtr all(g_app_info_get_all_for_type(type.constData()));
    for (GList* app = all.get(); app; app = app->next)
        AppendOnce(choices, G_APP_INFO(app->data));
    return choices;
}

std::vector<TAppChoice> AllApps() {
    std::vector<TAppChoice> choices;
    const GObjectListPtr all(g_app_info_get_all());
    for (GList* app = all.get(); app; app = app->next)
        if (g_app_info_should_show(G_APP_INFO(app->data)))
            AppendOnce(choices, G_APP_INFO(app->data));
    std::stable_sort(choices.begin(), choices.end(), [](const TAppChoice& a, const TAppChoice& b) {
        return NaturalLess(a.Name, b.Name);
    });
    return choices;
}

bool OpenWithApp(const QString& appId, const std::vector<QByteArray>& paths, QString* problem) {
    GObjectPtr<GAppInfo> app = AppWithId(appId);
    if (!app) {
        if (problem)
            *problem = UnknownAppProblem(appId);
        return false;
    }
    std::vector<GObjectPtr<GFile>> files;
    std::vector<GCharPtr> uris;
    GList* fileList = nullptr;
    GList* uriList = nullptr;
    for (const QByteArray& path : paths) {
        files.push_back(FileForPath(path));
        uris.emplace_back(g_file_get_uri(files.back().get()));
        fileList = g_list_append(fileList, files.back().get());
        uriList = g_list_append(uriList, uris.back().get());
    }
    GErrorOut error;
    bool started;
    if (G_IS_DESKTOP_APP_INFO(app.get())) {
        // Programs begin in the home folder, as from a file manager's desktop; an application
        // that names its own working folder (Path=) keeps it.
        GDesktopAppInfo* desktop = G_DESKTOP_APP_INFO(app.get());
        GCharPtr ownFolder(g_desktop_app_info_get_string(desktop, "Path"));
        const bool keepOwn = ownFolder && *ownFolder;
        QByteArray home = HomeFolder();
        started = g_desktop_app_info_launch_uris_as_manager(
            desktop, uriList, nullptr, G_SPAWN_SEARCH_PATH, keepOwn ? nullptr : StartInHome,
            keepOwn ? nullptr : home.data(), nullptr, nullptr, error.Out());
    } else {
        started = g_app_info_launch(app.get(), fileList, nullptr, error.Out());
    }
    g_list_free(fileList);
    g_list_free(uriList);
    if (!started && problem)
        *problem = UiText("msgOpenWithFailed", "\"%1\" could not be started: %2")
                       .arg(QString::fromUtf8(g_app_info_get_display_name(app.get())),
                            QString::fromUtf8(error.Message()));
    return started;
}

bool SetDefaultAppForType(const QString& appId, const QString& contentType, QString* problem) {
    GObjectPtr<GAppInfo> app = AppWithId(appId);
    if (!app) {
        if (problem)
            *problem = UnknownAppProblem(appId);
        return false;
    }
    GErrorOut error;
    if (g_app_info_set_as_default_for_type(app.get(), contentType.toUtf8().constData(),
                                           error.Out()))
        return true;
    if (problem)
        *problem =
            UiText("msgOpenWithDefaultFailed",
                   "\"%1\" could not be made the default for \"%2\": %3")
                .arg(QString::fromUtf8(g_app_info_get_display_name(app.get())),
                     ContentTypeDescription(contentType), QString::fromUtf8(error.Message()));
    return false;
}
