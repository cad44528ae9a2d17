/*
 * Passes an action through a chain of four reducers, each of which picks out its own action
 * enumeration. Only the language and the active profile are ever written; the other actions just
 * get their payload type checked, with a log line on a mismatch.
 */
#include "redux/reducers.h"

#include "models/kelvra_user.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRedux, "quillora.redux")

namespace {

template <typename Enum>
std::optional<Enum> typeOf(const Action &action)
{
    // Null when the variant holds another enumeration, which is how a reducer skips foreign
    // actions.
    if (const Enum *type = std::get_if<Enum>(&action.type))
        return *type;
    return std::nullopt;
}

template <typename T>
bool payloadIs(const Action &action, const char *what)
{
    // The match is exact: a number sent as a language is refused although QVariant could turn it
    // into text.
    if (action.payload.metaType() == QMetaType::fromType<T>())
        return true;
    qCWarning(lcRedux) << "Ignored action: payload is not" << what;
    return false;
}

} // namespace

AppState &generalReducer(AppState &state, const Action &action)
{
    const auto type = typeOf<GeneralActions>(action);
    if (!type || !payloadIs<QString>(action, "a text"))
        return state;
    if (*type == GeneralActions::setAppLang)
        state.appLang = action.payload.toString();
    return state;
}

AppState &profileReducer(AppState &state, const Action &action)
{
    const auto type = typeOf<ProfileActions>(action);
    if (!type)
        return state;
    switch (*type) {
    case ProfileActions::setActiveProfile:
        if (payloadIs<StudentProfile>(action, "a profile"))
            state.activeProfile = action.payload.value<StudentProfile>();
        break;
    case ProfileActions::setProfiles:
        payloadIs<QList<StudentProfile>>(action, "a list of profiles");
        break;
    }
    return state;
}

AppState &remoteReducer(AppState &state, const Action &action)
{
    if (typeOf<RemoteActions>(action))
        payloadIs<QString>(action, "a text");
    return state;
}

AppState &userReducer(AppState &state, const Action &action)
{
    if (typeOf<UserActions>(action))
        payloadIs<KelvraUser>(action, "a user record");
    return state;
}

AppState &reducers(AppState &state, const Action &action)
{
    // Each reducer returns the reference it was given, so the nesting only fixes the order.
    return profileReducer(generalReducer(remoteReducer(userReducer(state, action), action), action), action);
}
