// The server side of the DDE library: the services that conversations reach.
#pragma once

#include <cstddef>
#include <cstdint>

class TDdeServer {
 public:
  virtual ~TDdeServer() = default;
  // The service name, compared without regard to case.
  virtual const char* ServiceName() const = 0;
  // Whether the service takes a conversation on the topic now.
  virtual bool AcceptConnect(const char* topic) = 0;
  // The data block of an execute transaction, exactly as the client handed it over; true
  // when the command was carried out.
  virtual bool Execute(const char* topic, const uint8_t* data, size_t size) = 0;
};

// The Progman service is there from the start; other services join and leave while the
// process runs.
void RegisterDdeServer(TDdeServer* server);
void UnregisterDdeServer(TDdeServer* server);

// The service ends all its conversations: each client's callback receives XTYP_DISCONNECT
// on this thread before the call returns.
void DdeServerDisconnect(const char* serviceName);
