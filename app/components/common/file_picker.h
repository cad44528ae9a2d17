#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>


// One entry of a folder as the file picker lists it.
struct FilePickerEntry {
    QString name;
    QString path;
    bool isFolder = false;
    qint64 bytes = 0;
    QDateTime modified;
};

// The app's own file picker (FilePicker.qml lays it out), one folder at a time: its sub-folders
// first, then the files the source offers, each in name order (numbers as numbers, case ignored).
// Only regular files are offered: a pipe or a device behind a picture's name (a link to a FIFO,
// to /dev/zero) would block whoever opened it. The folder is read, its files measured and sorted
// off the UI thread, and the rows come in as they are ready, the first screen first, so a folder
// of a hundred thousand files shows at once and scrolls; a row's size and date are written only
// when the row is shown, with one date formatter for the whole list.
class FilePickerState : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // What the picker offers: "photos" (pictures for the tutor), "gallery" (pictures that an event
    // can hold) or "files" (documents and pictures that an event can hold).
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole, UrlRole, IsFolderRole, IsPictureRole, DetailRole };

    // The first rows of a listing, sent before the rest: a phone's screenful.
    static constexpr int kFirstRows = 40;
    static constexpr int kMoreRows = 1000;

    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/components/common/FilePicker.qml");

    explicit FilePickerState(QObject *parent = nullptr);
    ~FilePickerState() override;

    // Shows the picker over the whole window with this source and title; completes with the
    // picked file's path, or none when the student closed it.
    static QCoro::Task<std::optional<QString>> pick(QString source, QString title);

    // The folder a picker opens on: the pictures folder of the device, else the home folder.
    static QString startFolder();
    // The extensions (lower case) a source offers; staging accepts every one of the event's.
    static QStringList extensionsFor(const QString &source);
    static bool isPictureName(const QString &fileName);
    // What a folder holds, as the picker lists it (no hidden entries, regular files of these
    // extensions, any case), all at once.
    static QList<FilePickerEntry> list(const QString &folder, const QStringList &extensions);
    // The same in parts: `deliver` gets the rows in order, the first kFirstRows of them as soon
    // as the folder is read and sorted, then kMoreRows at a time; it answers false to stop. The
    // time of each row's measuring is its own: rows that vanished meanwhile are left out.
    static void listInParts(const QString &folder, const QStringList &extensions,
        const std::function<bool(QList<FilePickerEntry>)> &deliver);

    QString source() const { return m_source; }
    void setSource(const QString &source);
    QString folder() const { return m_folder; }
    bool canGoUp() const;
    bool loading() const { return m_loading; }
    int count() const { return int(m_rows.size()); }
    const QList<FilePickerEntry> &entries() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Opens the start folder.
    Q_INVOKABLE void start();
    // Shows another folder (a typed path is taken when it names a folder; a blank or wrong one
    // changes nothing).
    Q_INVOKABLE void openFolder(const QString &path);
    Q_INVOKABLE void goUp();
    // The size and date line of a file's row ("2 KB · Dec 14, 2026 9:30 AM"), each part a
    // directional isolate in a line of the page's direction; empty for a folder.
    QString detailOf(const FilePickerEntry &entry) const;

signals:
    void sourceChanged();
    void folderChanged();
    void loadingChanged();
    void countChanged();
    // A listing is complete.
    void listed();

private:
    struct Channel;
    void load(const QString &folder);
    void cancelListing();
    void append(quint64 generation, const QList<FilePickerEntry> &rows);
    void finish(quint64 generation);
    void setLoading(bool loading);

    QString m_source = QStringLiteral("photos");
    QString m_folder;
    QList<FilePickerEntry> m_rows;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::shared_ptr<Channel> m_channel;
    QString m_dateLocale; // the language the rows' dates are written in
};
