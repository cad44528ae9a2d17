#pragma once

#include "utils/ui/bounded_image.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QIODevice;

// The picture reader processes (quillora-image-reader, beside the app's executable) behind
// readBoundedImage / readBoundedImageFile / boundedImageSize: a picture from outside is decoded in
// one of them, never in the app, and only the pixels shown come back.
//
// - Each reader marks itself the first process the system ends under memory pressure, before the
//   app, and its address space is limited by the system (it sets RLIMIT_AS on itself before it
//   reads anything); besides, the app reads the resident memory of every reader at work while it
//   waits for its answer, and ends a reader past the cap. The readers at work share one total: when
//   together they are over it, the largest is ended, so a gallery full of bombs costs no more than
//   one.
// - A reader that gives no answer within the time limit is ended; the time a crowded machine kept
//   it from a processor does not count.
// - A reader that is ended, crashes or answers nonsense gives none (the placeholder) and a log
//   line; the next picture gets a fresh reader.
// - A few readers are kept while pictures keep coming (a gallery pays no process start per
//   picture) and ended after idling. A reader still holding much memory after its answer, or
//   started for another program or other limits, is not kept.
// Safe to call from any thread; a call blocks its thread until the answer, so it is made off the
// UI thread.
class PictureReaders {
public:
    struct Limits {
        // The resident memory the readers at work may hold together: room for the decoding of
        // the largest genuine photo, and small enough that the app and its readers together fit
        // a phone's memory with room to spare (each reader is also the first process the system
        // ends under memory pressure).
        qint64 totalResidentBytes = 768LL * 1024 * 1024;
        // How long a reader may take over one picture, less the time it waited for a processor.
        std::chrono::milliseconds timeLimit = std::chrono::seconds(20);
        // How long an idle reader is kept.
        std::chrono::milliseconds idleTime = std::chrono::seconds(5);
        // A reader that still holds more than this once it has answered is ended rather than kept:
        // the next picture would be charged for what the last one left behind (a reader waiting
        // for its next picture holds about 20 MB).
        qint64 keptResidentBytes = 64LL * 1024 * 1024;
        // The most readers running at once (the picker reads three thumbnails at a time, and a
        // viewer may read besides); more callers wait for one.
        int maxReaders = 4;
    };

    static PictureReaders &instance();
    PictureReaders(const PictureReaders &) = delete;
    PictureReaders &operator=(const PictureReaders &) = delete;

    std::optional<QImage> readFile(const QString &path, const BoundedImageRequest &request);
    // The bytes from the device's position to its end; a sequential device is not read.
    std::optional<QImage> readDevice(QIODevice *device, const BoundedImageRequest &request);
    std::optional<QSize> sizeOfFile(const QString &path);

    // Tests: another reader program (empty: the one beside the executable) and other limits. Idle
    // readers are ended, so the next picture starts the program asked for.
    void setProgram(const QString &program);
    void setLimits(const Limits &limits);
    Limits limits() const;
    // The readers running now, at work or idle.
    int running() const;

private:
    struct Reader;
    class Session;
    struct Payload;

    PictureReaders();
    std::shared_ptr<Reader> lease(Limits &limits);
    void giveBack(const std::shared_ptr<Reader> &reader, bool healthy);
    std::shared_ptr<Reader> start(const Limits &limits);
    void endIdle(bool all);
    void keepHouse();
    // One exchange with a reader; a size request answers in `shownSize`.
    std::optional<QImage> readPicture(const Payload &payload, const BoundedImageRequest &request,
        std::optional<QSize> *shownSize = nullptr);
    // Reads the resident memory of `reader` and tells whether it must be ended for it.
    bool overMemory(Reader &reader, const Limits &limits);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Reader>> m_readers;
    // Counts the changes of program and limits: a reader at work through one is not kept.
    int m_generation = 0;
    QString m_program;
    Limits m_limits;
    std::thread m_housekeeper;
};
