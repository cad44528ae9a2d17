#pragma once

#include <QString>

// A random placeholder name for a student, an adjective and a noun in the given language (its
// first subtag: "pt-BR" and "pt_BR" give Portuguese), placed by that language's template: joined
// by a space, without one in Japanese and Chinese, noun first in Arabic. Languages without a word
// bank, the empty code included, get English.
QString generateModelStudentName(const QString &languageCode);
