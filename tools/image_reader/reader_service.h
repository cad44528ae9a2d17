#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace picture_reader {

// Sets up the reader process before it reads anything: it marks itself the first process the
// system ends under memory pressure (before the app that started it); the address space it may
// take from now on is what it holds now plus a little more than `capBytes` (the system refuses an
// allocation past it), with one malloc arena and one worker thread (each more would reserve
// address space of its own).
void limitThisProcess(qint64 capBytes);

// Answers the requests that come on `socket` until it closes; returns the process's exit code.
// `budget` is what a picture's decoding may hold by its header (a quick first filter). `beforeDecoding`,
// when set, sees the first bytes of each picture before it is decoded (test readers misbehave there).
int serve(int socket, qint64 budget, const std::function<void(const QByteArray &head)> &beforeDecoding = {});

} // namespace picture_reader
