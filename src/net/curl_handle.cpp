#include "net/curl_handle.h"

#include "net/transfer_error.h"

#include <mutex>

namespace net {

namespace {

void global_init_once()
{
    // curl_global_init is not thread-safe in every libcurl build; handles are created on many threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}

CURLcode first_failure(std::initializer_list<CURLcode> codes)
{
    for (CURLcode code : codes)
        if (code != CURLE_OK)
            return code;
    return CURLE_OK;
}

base::Result<CurlHandle> CurlHandle::create()
{
    global_init_once();
    CURL* curl = curl_easy_init();
    if (!curl)
        return base::err(transfer_error_text(CURLE_OUT_OF_MEMORY, nullptr));
    CurlHandle handle(curl);
    CURLcode code = first_failure({
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, handle.m_error_buffer.get()),
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
    });
    if (code != CURLE_OK)
        return base::err(handle.error_text(code));
    return handle;
}

CurlHandle::CurlHandle(CURL* curl)
    : m_curl(curl)
    , m_error_buffer(new char[CURL_ERROR_SIZE]())
{
}

CurlHandle::CurlHandle(CurlHandle&& other) noexcept
    : m_curl(other.m_curl)
    , m_error_buffer(std::move(other.m_error_buffer))
{
    other.m_curl = nullptr;
}

CurlHandle::~CurlHandle()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

base::Result<void> CurlHandle::set_url(const std::string& url)
{
    m_error_buffer[0] = '\0';
    // A NUL inside the text would silently cut the address; libcurl reports such a text itself only
    // through its own C-string view, so refuse it here with the error libcurl uses for bad input.
    if (url.find('\0') != std::string::npos)
        return base::err(transfer_error_text(CURLE_URL_MALFORMAT, nullptr));
    CURLcode code = curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    if (code != CURLE_OK)
        return base::err(error_text(code));
    return {};
}

CURLcode CurlHandle::perform()
{
    m_error_buffer[0] = '\0';
    return curl_easy_perform(m_curl);
}

std::string CurlHandle::error_text(CURLcode code) const { return transfer_error_text(code, m_error_buffer.get()); }

long CurlHandle::response_code() const
{
    long status = 0;
    if (curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return 0;
    return status;
}

}
