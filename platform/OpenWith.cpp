/*
 * Answers which applications can open a content type, and acts on the choice. The listing
 * functions turn GIO's application objects into TAppChoice values that hold copied text and an
 * icon, so the GIO objects can be released at once. An application is afterwards known by its Id
 * alone: OpenWithApp and SetDefaultAppForType look it up again, so one uninstalled in the meantime
 * is reported as a problem.
 */
#include "platform/OpenWith.h"

#include "platform/AppLaunch.h"
#include "platform/GioPtr.h"
#include "platform/NaturalOrder.h"
#include "platform/UiText.h"

#include <QFileInfo>

#include <algorithm>
#include <gio/gdesktopappinfo.h>

namespace {

// For lists whose elements the caller owns too: each object loses its reference, then the list
// nodes are freed.
struct GListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GObjectListPtr = std::unique_ptr<GList, GListDeleter>;

// Returns an empty icon when nothing fits, leaving any substitute picture to the caller. Of a
// themed icon's names, the first one the current theme has is used.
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
        // GIO gives no path for a file that is not reachable locally, hence the null test.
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
    // The Id is the only handle for finding the application again later, so an entry without one
    // could be shown but never launched.
    const char* id = app ? g_app_info_get_id(app) : nullptr;
    if (!id)
        return;
    // Compares by Id and not by name, as two different applications may show the same name.
    const QString name = QString::fromUtf8(id);
    if (std::none_of(choices.begin(), choices.end(),
                     [&name](const TAppChoice& choice) { return choice.Id == name; }))
        choices.push_back(ChoiceOf(app));
}

GObjectPtr<GAppInfo> AppWithId(const QString& appId) {
    if (appId.isEmpty())
        return {};
    // GIO returns null for an id it cannot find or load, and the cast passes null through, so
    // callers test the result.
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
    // The string belongs to info, so it is copied into a QString before info goes out of scope.
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    return type ? QString::fromUtf8(type) : QString();
}

QString ContentTypeDescription(const QString& contentType) {
    GCharPtr description(g_content_type_get_description(contentType.toUtf8().constData()));
    const QString text = description ? QString::fromUtf8(description.get()) : QString();
    // Falls back to the raw type, such as "text/plain", so there is still something to show.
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
    // FALSE also admits applications that take only file paths and not URIs. The default goes in
    // first, so it heads the list when there is one with an id.
    GObjectPtr<GAppInfo> fallbackDefault(g_app_info_get_default_for_type(type.constData(), FALSE));
    AppendOnce(choices, fallbackDefault.get());
    const GObjectListPtr recommended(g_app_info_get_recommended_for_type(type.constData()));
    for (GList* app = recommended.get(); app; app = app->next)
        AppendOnce(choices, G_APP_INFO(app->data));
    // The full list repeats the recommended applications, and AppendOnce drops them. Default A,
    // recommended A and B, all A, B and C give A, B, C.
    const GObjectListPtr all(g_app_info_get_all_for_type(type.constData()));
    for (GList* app = all.get(); app; app = app->next)
        AppendOnce(choices, G_APP_INFO(app->data));
    return choices;
}

std::vector<TAppChoice> AllApps() {
    std::vector<TAppChoice> choices;
    const GObjectListPtr all(g_app_info_get_all());
    // Leaves out entries that ask not to be shown, such as helpers hidden from menus.
    for (GList* app = all.get(); app; app = app->next)
        if (g_app_info_should_show(G_APP_INFO(app->data)))
            AppendOnce(choices, G_APP_INFO(app->data));
    // Applications with identical names keep the order GIO listed them in.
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
    std::vector<QByteArray> uris;
    // GIO allocates each URI, so the text is copied into the list before its owner frees it at the
    // end of the statement.
    for (const QByteArray& path : paths)
        uris.emplace_back(GCharPtr(g_file_get_uri(FileForPath(path).get())).get());
    return LaunchApp(app.get(), uris, problem);
}

bool SetDefaultAppForType(const QString& appId, const QString& contentType, QString* problem) {
    GObjectPtr<GAppInfo> app = AppWithId(appId);
    if (!app) {
        if (problem)
            *problem = UnknownAppProblem(appId);
        return false;
    }
    GErrorOut error;
    // The error is filled only on failure, so the message below reads it after this call has
    // returned false.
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
