#pragma once
// The test helpers every test names without their namespace: scratch folders and whole files, and the
// loopback servers of the wire tests.
#include "testing/test_files.hpp"
#include "testing/connect_proxy.hpp"
#include "testing/raw_http_server.hpp"
#include "testing/tls_server.hpp"

namespace tessaloy {

using testing::Exists;
using testing::MakeZip;
using testing::FileBytes;
using testing::ScratchDir;
using testing::WriteFile;

using testing::ConnectProxy;
using testing::RawAnswer;
using testing::RawAnswerText;
using testing::RawHttpServer;
using testing::RawOk;
using testing::RawRequest;
using testing::TlsServer;
using testing::WireBytes;

}  // namespace tessaloy
