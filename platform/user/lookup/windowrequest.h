// Requests one process sends to another about a window it announced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class TWindowVerb { Iconic, Show, ToTop };

struct TWindowRequest {
  TWindowVerb Verb = TWindowVerb::Iconic;
  uint32_t Id = 0;
  int Argument = 0;  // the show command of Show
};

// Answers requests for this process's windows on a local socket. The handler gives the
// reply: 0 or 1, or -1 for a window this process does not have.
class QLocalServer;
class TWindowServer {
 public:
  using THandler = std::function<int(const TWindowRequest&)>;
  explicit TWindowServer(THandler handler);
  ~TWindowServer();

  // Listens at path, replacing a socket file left there by a dead process. False when the
  // socket cannot be made.
  bool Listen(const std::string& path);
  std::string Path() const { return SocketPath; }

 private:
  void TakeConnection();
  THandler Handler;
  std::unique_ptr<QLocalServer> Server;
  std::string SocketPath;
};

// Sends a request and waits for the reply: 0 or 1, or -1 when the other process did not
// answer in time or has no such window.
int SendWindowRequest(const std::string& socketPath, const TWindowRequest& request);
