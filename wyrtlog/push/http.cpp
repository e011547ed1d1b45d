#include "wyrtlog/push/http.h"

#include "base/clock.h"
#include "base/masking.h"
#include "wyrtlog/statefile.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

static constexpr long ConnectTime = 10, WholeTime = 60; // seconds; a batch is small
static constexpr size_t LongestSecret = 8192, LongestAnswer = 2048;

// --- Settings

// Where a URL has a user's name: https://user:password@host/
static bool hasUser(std::string_view url) {
    const auto host = url.substr(url.find("://") + 3);
    return host.substr(0, host.find_first_of("/?#")).find('@') != host.npos;
}

std::string whyNotSettings(const HttpSettings& settings) {
    const std::string_view url = settings.url;
    if (url.empty()) return "--url is missing: where the points go, such as https://metrics.example:8428/write";
    if (!url.starts_with("http://") && !url.starts_with("https://")) return "--url takes http:// or https://";
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7F'; }))
        return "--url has a blank or a control character";
    if (hasUser(url))
        return "--url has a name or a password, which other users can see: use --user and --password-file";
    if (settings.cert.empty() != settings.key.empty()) return "--cert and --key go together";
    if (settings.user.empty() != settings.passwordFile.empty()) return "--user and --password-file go together";
    if (settings.user.find(':') != settings.user.npos) return "--user takes a name without a colon";
    if (!settings.tokenFile.empty() && !settings.user.empty()) return "--token-file and --user exclude each other";
    const bool tls = !settings.ca.empty() || !settings.cert.empty();
    return tls && url.starts_with("http://") ? "--ca, --cert and --key are for https://" : "";
}

static std::optional<std::string> lineOf(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7F'; };
    if (text.empty() || std::any_of(text.begin(), text.end(), isControl)) return {};
    return std::string(text);
}

std::optional<std::string> authorizationOf(std::string_view text) {
    auto token = lineOf(text);
    if (token && token->find(' ') == token->npos) token->insert(0, "Bearer ");
    return token;
}

// The line of a file with a secret. It is read each time, so that it can be replaced.
static std::optional<std::string> readSecret(const std::string& path, std::string& why) {
    const auto text = readState(path, LongestSecret);
    auto line = text ? lineOf(*text) : std::nullopt;
    if (!text) why = inQuotes(path) + ": " + strerror(errno);
    else if (!line) why = inQuotes(path) + " has no line, or several";
    return line;
}

// --- Requests

namespace {
struct Header {
    curl_slist* lines = nullptr;

    ~Header() { curl_slist_free_all(lines); }
    void add(const std::string& line) {
        if (auto* longer = curl_slist_append(lines, line.c_str())) lines = longer;
    }
};
} // namespace

struct HttpReceiver::State {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    char error[CURL_ERROR_SIZE] = "";
    std::string answer; // its beginning

    State() : multi(curl_multi_init()), easy(curl_easy_init()) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }
    std::optional<CURLcode> perform(Signals& until);
};

// What a receiver says after its first words is read and forgotten.
static size_t takeAnswer(char* text, size_t size, size_t count, void* to) {
    auto& answer = *static_cast<std::string*>(to);
    answer.append(text, std::min(size * count, LongestAnswer - std::min(LongestAnswer, answer.size())));
    return size * count;
}

HttpReceiver::HttpReceiver(HttpSettings what, Signals& ending)
    : state(std::make_unique<State>()), settings(std::move(what)), signals(ending) {
    auto* easy = state->easy;
    if (!easy) return;
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, takeAnswer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state->answer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, ConnectTime);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, WholeTime);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "wyrt");
    // A redirection could lead the token to somebody else.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(easy, CURLOPT_URL, settings.url.c_str());
    if (!settings.ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca.c_str());
    if (!settings.cert.empty()) curl_easy_setopt(easy, CURLOPT_SSLCERT, settings.cert.c_str());
    if (!settings.key.empty()) curl_easy_setopt(easy, CURLOPT_SSLKEY, settings.key.c_str());
}

HttpReceiver::~HttpReceiver() = default;

// Waits for the end of the transfer. None: a signal came first.
std::optional<CURLcode> HttpReceiver::State::perform(Signals& until) {
    curl_multi_add_handle(multi, easy);
    std::optional<CURLcode> result;
    bool ended = false;
    while (!result && !ended) {
        int running = 0, left = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) result = CURLE_FAILED_INIT;
        while (const auto* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        if (result) break;
        constexpr int Period = 1000; // milliseconds
        curl_waitfd ending{until.handle(), CURL_WAIT_POLLIN, 0};
        if (curl_multi_poll(multi, &ending, ending.fd >= 0 ? 1 : 0, Period, nullptr) != CURLM_OK)
            result = CURLE_FAILED_INIT;
        ended = until.end() != 0;
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

Reply HttpReceiver::send(std::string_view body) {
    if (!state->easy || !state->multi) return {0, "there is no memory for a connection", {}};
    auto* easy = state->easy;
    Header header;
    header.add("Content-Type: text/plain; charset=utf-8");
    header.add("Content-Encoding: gzip");
    header.add("Expect:"); // a receiver that does not know it would cost a second
    std::string why;
    if (!settings.tokenFile.empty()) {
        const auto token = readSecret(settings.tokenFile, why);
        if (!token) return {0, why, {}};
        header.add("Authorization: " + authorizationOf(*token).value_or(""));
    }
    if (!settings.user.empty()) {
        const auto password = readSecret(settings.passwordFile, why);
        if (!password) return {0, why, {}};
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(easy, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password->c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header.lines);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    state->answer.clear();
    state->error[0] = '\0';
    const auto result = state->perform(signals);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (!result) return {0, "it was ended", {}};
    if (*result != CURLE_OK) return {0, state->error[0] ? state->error : curl_easy_strerror(*result), {}};
    long status = 0;
    curl_off_t retry = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &retry);
    Reply reply{static_cast<int>(status), state->answer, {}};
    if (retry > 0) reply.retry_after_s = retry;
    return reply;
}
