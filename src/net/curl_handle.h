// net::CurlHandle: one libcurl easy handle, set up the way every transfer of the program needs it.
//
// Each handle carries its own error buffer and CURLOPT_NOSIGNAL (transfers run on worker threads,
// where libcurl must not use signals for its time-outs). A handle serves one request and is released
// by its destructor. Fetched addresses are limited to http and https, also across redirects, so a
// text from outside can never make the program read a local file or speak another protocol.
//
// Thread-safety: a handle belongs to one thread at a time; creating handles is thread-safe (the
// library-wide initialisation runs once).
#pragma once

#include "base/result.h"

#include <curl/curl.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace net {

// The first code that is not CURLE_OK among the results of a run of option calls
// (`first_failure({ curl_easy_setopt(...), ... })`), or CURLE_OK. Every call is made either way.
// Taking the results rather than wrapping curl_easy_setopt keeps libcurl's compile-time checks of
// each option's argument type.
CURLcode first_failure(std::initializer_list<CURLcode> codes);

class CurlHandle {
public:
    // Error: "[27] Out of memory" style text when libcurl cannot create a handle.
    [[nodiscard]] static base::Result<CurlHandle> create();

    CurlHandle(CurlHandle&& other) noexcept;
    CurlHandle& operator=(CurlHandle&&) = delete;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    ~CurlHandle();

    CURL* get() const { return m_curl; }

    // Sets the address; the error is the transfer error text (for instance for a NUL inside it).
    [[nodiscard]] base::Result<void> set_url(const std::string& url);

    // Performs the request; on failure the transfer error text (with the error buffer's detail).
    CURLcode perform();
    std::string error_text(CURLcode code) const;

    // The HTTP status of the last response, 0 when there was none.
    long response_code() const;

private:
    explicit CurlHandle(CURL* curl);

    CURL* m_curl = nullptr;
    // Heap-allocated so the address given to libcurl survives a move of the handle object.
    std::unique_ptr<char[]> m_error_buffer;
};

}
