// A form saved over a row another device changed meanwhile: what the student changed wins, the
// rest stays as stored.
#include "utils/row_merge.h"

#include <QTest>

// Tests a three-way merge: the row as the form opened it is the base, and a field counts as
// touched when its edited value differs from that base.
class TestRowMerge : public QObject {
    Q_OBJECT

private slots:
    void editedOnto_data()
    {
        QTest::addColumn<QVariantMap>("opened");
        QTest::addColumn<QVariantMap>("edited");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariantMap>("expected");
        // The base for the first three cases, each of which differs from it only in the fields it
        // is about.
        const QVariantMap opened{{"id", 7}, {"notes", "p. 4"}, {"done", 0}, {"date", 100}, {"reminder", 50}};
        QTest::newRow("nothing touched keeps every newer value")
            << opened << opened << QVariantMap{{"id", 7}, {"notes", "p. 4-9"}, {"done", 1}, {"date", 100}, {"reminder", QVariant()}}
            << QVariantMap{{"id", 7}, {"notes", "p. 4-9"}, {"done", 1}, {"date", 100}, {"reminder", QVariant()}};
        // The date went from 100 to 200 in the form, so 200 wins; notes and done equal the base,
        // so the stored "p. 4-9" and 1 stay.
        QTest::newRow("a touched field wins, the others stay newer")
            << opened << QVariantMap{{"id", 7}, {"notes", "p. 4"}, {"done", 0}, {"date", 200}, {"reminder", 50}}
            << QVariantMap{{"id", 7}, {"notes", "p. 4-9"}, {"done", 1}, {"date", 100}, {"reminder", 50}}
            << QVariantMap{{"id", 7}, {"notes", "p. 4-9"}, {"done", 1}, {"date", 200}, {"reminder", 50}};
        // Going from 50 to an empty value is an edit like any other and beats the stored 80. The
        // key stays in the result with an empty value, as a map without it would not compare
        // equal.
        QTest::newRow("a field cleared in the form is cleared")
            << opened << QVariantMap{{"id", 7}, {"notes", "p. 4"}, {"done", 0}, {"date", 100}, {"reminder", QVariant()}}
            << QVariantMap{{"id", 7}, {"notes", "p. 5"}, {"done", 0}, {"date", 100}, {"reminder", 80}}
            << QVariantMap{{"id", 7}, {"notes", "p. 5"}, {"done", 0}, {"date", 100}, {"reminder", QVariant()}};
        // periodId is in neither the opened nor the edited row; its absence there must not be
        // taken as clearing it.
        QTest::newRow("a field only the store has is kept")
            << QVariantMap{{"notes", "a"}} << QVariantMap{{"notes", "b"}} << QVariantMap{{"notes", "a"}, {"periodId", 3}}
            << QVariantMap{{"notes", "b"}, {"periodId", 3}};
    }

    void editedOnto()
    {
        QFETCH(QVariantMap, opened);
        QFETCH(QVariantMap, edited);
        QFETCH(QVariantMap, stored);
        QFETCH(QVariantMap, expected);
        // All three arguments have the same type, so a swapped order would compile and merge the
        // wrong way.
        QCOMPARE(row_merge::editedOnto(opened, edited, stored), expected);
    }
};

QTEST_MAIN(TestRowMerge)
#include "tst_row_merge.moc"
