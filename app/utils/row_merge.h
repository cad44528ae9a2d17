#pragma once

#include <QVariantMap>

namespace row_merge {

// The row to store when a form that opened on the row `opened` is saved as `edited` while the
// store holds `stored` now (another device may have changed it since): the fields the student
// changed in the form (those where `edited` differs from `opened`) come from the form, every
// other field stays as stored, so a save never puts older values back over newer ones.
QVariantMap editedOnto(const QVariantMap &opened, const QVariantMap &edited, const QVariantMap &stored);

} // namespace row_merge
