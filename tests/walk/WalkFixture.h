#pragma once
// The collection the walk runs on: a program folder with genres and a few dozen partner sites in
// both collections, their pages served on 127.0.0.1 (some link back, some do not, some are
// missing, one is slow, one redirects, one opens boxes), settings that name a loopback FTP server,
// and files for the open-file boxes.
#include "ftp/FtpServer.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <QStringList>

#include <memory>

namespace walk {

class WalkFixture {
public:
    WalkFixture();

    const testing_support::TempFolder& folder() const { return m_dir; }
    std::string ownUrl() const { return m_web.url("/own/"); }
    // What the walk types and what input boxes are answered with.
    QStringList texts() const;
    QStringList openFiles() const;
    QString saveFolder() const;
    int pageRequests() const { return m_web.requests; }

private:
    void serve();
    void writeSettings();
    void writeSites();
    void writeFiles();

    testing_support::TempFolder m_dir;
    testing_support::LoopbackServer m_web;
    std::unique_ptr<testing_support::FtpServer> m_ftp;
};

} // namespace walk
