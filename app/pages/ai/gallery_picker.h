#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One entry of a folder as the photo picker lists it.
struct GalleryEntry {
    QString name;
    QString path;
    bool isFolder = false;
    qint64 bytes = 0;
    QDateTime modified;
};

// The photo picker of the AI tutor (GalleryPicker.qml lays it out): one folder at a time, its
// sub-folders first and then its pictures, each sorted by name. A picture's row shows its name on
// one line and its size and date on the line below, so nothing is drawn over anything else
// however narrow the phone. Folders are read off the UI thread.
class GalleryPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    // Rows: {name, path, url, isFolder, detail} ("detail": size and date of a picture).
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    explicit GalleryPickerState(QObject *parent = nullptr);

    // The folder a picker opens on: the pictures folder of the device, else the home folder.
    static QString startFolder();
    // The file names a picker offers ("photo.JPG" too).
    static bool isPicture(const QString &fileName);
    // What a folder holds, as the picker lists it (no hidden entries).
    static QList<GalleryEntry> list(const QString &folder);

    QString folder() const { return m_folder; }
    bool canGoUp() const;
    QVariantList entries() const { return m_entries; }
    bool loading() const { return m_loading; }

    Q_INVOKABLE void start();
    // Shows another folder (a typed path is taken when it names a folder; a blank or wrong one
    // changes nothing).
    Q_INVOKABLE void openFolder(const QString &path);
    Q_INVOKABLE void goUp();
    QCoro::Task<void> load(QString folder);

signals:
    void folderChanged();
    void entriesChanged();
    void loadingChanged();

private:
    void setLoading(bool loading);

    QString m_folder;
    QVariantList m_entries;
    bool m_loading = false;
};
