# The network side's tests that need no Qt, for the Linux and the Windows build alike; the
# Linux build adds those of the Qt client, the local rating service and the ratings job.
set(service_plain_test_sources
  document_name_test.cpp
  http_request_bytes_test.cpp
  http_response_parser_test.cpp
  http_transport_contract.h
  http_url_test.cpp
  reply_file_test.cpp
  reply_name_test.cpp)
