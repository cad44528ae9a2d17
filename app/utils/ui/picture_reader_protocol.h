#pragma once

// What the app and its picture reader process (quillora-image-reader) say to each other over the
// socket the reader gets as its standard input. Both ends are built from one tree and run on one
// machine: the numbers go in the machine's own byte order.
//
// The app sends a request, then its payload (a file's path in UTF-8, or the picture's bytes); the
// reader answers with a reply and, for a picture, its pixels row after row, 4 bytes a pixel with
// no padding. The reader then waits for the next request; it ends when the socket closes.

#include <QtGlobal>

namespace picture_reader {

constexpr quint32 kMagic = 0x51505231; // "QPR1"

enum class Ask : quint32 {
    // The picture of the file whose path follows.
    ReadFile = 1,
    // The picture whose bytes follow.
    ReadBytes = 2,
    // Only the size as shown of the file whose path follows.
    SizeOfFile = 3,
};

enum class Answer : quint32 {
    // Nothing readable: the placeholder.
    None = 0,
    // A picture: its pixels follow.
    Picture = 1,
    // A size (width and height), nothing follows.
    Size = 2,
};

struct Request {
    quint32 magic = kMagic;
    Ask ask = Ask::ReadFile;
    qint32 boxWidth = 0;
    qint32 boxHeight = 0;
    // 0: inside the box, 1: covering it.
    quint32 cover = 0;
    quint32 reserved = 0;
    // The most the pixels handed back may take.
    qint64 maxBytes = 0;
    qint64 payloadBytes = 0;
};

struct Reply {
    quint32 magic = kMagic;
    Answer answer = Answer::None;
    qint32 width = 0;
    qint32 height = 0;
    // A QImage::Format: RGB32 or ARGB32_Premultiplied.
    quint32 format = 0;
    quint32 reserved = 0;
};

// The longest path a request may name.
constexpr qint64 kMaxPathBytes = 64 * 1024;

} // namespace picture_reader
