#include "platform/services/support/LocalCollector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace engine::testing {
namespace {

void SendAll(int connection, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string Answer(int status, const std::string& body, const std::string& extraHeaders = "") {
    std::string reason = status == 200 ? "OK" : status == 503 ? "Service Unavailable" : "Internal Server Error";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nConnection: close\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

LocalCollector::LocalCollector() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) throw std::runtime_error("collector: no socket");
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0)
        throw std::runtime_error("collector: cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (pipe2(wakePipe, O_CLOEXEC) != 0) throw std::runtime_error("collector: no pipe");
    server = std::thread([this] { Serve(); });
}

LocalCollector::~LocalCollector() {
    char byte = 'x';
    // A pipe with room for a byte cannot refuse it; the result is checked only to satisfy the compiler.
    if (write(wakePipe[1], &byte, 1) != 1) std::abort();
    server.join();
    close(listener);
    close(wakePipe[0]);
    close(wakePipe[1]);
}

std::string LocalCollector::Url() const {
    return "http://127.0.0.1:" + std::to_string(port) + "/batches";
}

void LocalCollector::Script(std::vector<Behaviour> behaviours) {
    std::lock_guard lock(mutex);
    script.assign(behaviours.begin(), behaviours.end());
}

void LocalCollector::SetLateDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex);
    lateDelay = delay;
}

void LocalCollector::SetRetryAfter(std::string value) {
    std::lock_guard lock(mutex);
    retryAfter = std::move(value);
}

void LocalCollector::Pause(std::chrono::milliseconds delay) {
    pollfd wake{wakePipe[0], POLLIN, 0};
    poll(&wake, 1, static_cast<int>(delay.count()));
}

std::size_t LocalCollector::Requests() const {
    std::lock_guard lock(mutex);
    return requests;
}

std::size_t LocalCollector::StoredCount() const {
    std::lock_guard lock(mutex);
    return storedIds.size();
}

std::size_t LocalCollector::ReceivedIds() const {
    std::lock_guard lock(mutex);
    return receivedIds;
}

std::vector<nlohmann::json> LocalCollector::StoredEvents() const {
    std::lock_guard lock(mutex);
    return stored;
}

std::vector<nlohmann::json> LocalCollector::Bodies() const {
    std::lock_guard lock(mutex);
    return bodies;
}

std::map<std::string, std::string> LocalCollector::LastHeaders() const {
    std::lock_guard lock(mutex);
    return lastHeaders;
}

bool LocalCollector::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

int LocalCollector::UnusedPort() {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

void LocalCollector::Serve() {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, 1000) < 0) continue;
        if (fds[1].revents & POLLIN) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // A client that stalls must not hang the collector (and so the test) for ever.
        timeval limit{5, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        Handle(connection);
        close(connection);
    }
}

void LocalCollector::Handle(int connection) {
    std::string data;
    char buffer[4096];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    std::map<std::string, std::string> headers;
    std::size_t lineStart = data.find("\r\n") + 2;
    while (lineStart < headerEnd) {
        std::size_t lineEnd = data.find("\r\n", lineStart);
        std::string line = data.substr(lineStart, lineEnd - lineStart);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
            headers[Lower(line.substr(0, colon))] =
                valueStart == std::string::npos ? "" : line.substr(valueStart);
        }
        lineStart = lineEnd + 2;
    }
    if (Lower(headers["expect"]) == "100-continue") SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    std::size_t length = headers.count("content-length") ? std::stoul(headers["content-length"]) : 0;
    std::string body = data.substr(headerEnd + 4);
    while (body.size() < length) {
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        body.append(buffer, static_cast<std::size_t>(n));
    }

    auto json = nlohmann::json::parse(body, nullptr, false);
    std::unique_lock lock(mutex);
    ++requests;
    lastHeaders = headers;
    bodies.push_back(json);
    Behaviour behaviour = Behaviour::Acknowledge;
    if (!script.empty()) {
        behaviour = script.front();
        script.pop_front();
    }
    if (json.is_discarded() || !json.contains("events") || !json["events"].is_array()) {
        SendAll(connection, Answer(500, R"({"error":"not a batch"})"));
        return;
    }

    auto store = [&](const nlohmann::json& event) {
        std::string id = event.value("id", "");
        if (storedIds.insert(id).second) stored.push_back(event);
    };
    std::vector<std::string> acknowledged;
    for (const auto& event : json["events"]) {
        ++receivedIds;
        bool first = &event == &json["events"].front();
        switch (behaviour) {
        case Behaviour::Acknowledge:
        case Behaviour::StoreThenHangUp:
        case Behaviour::AcknowledgeLate:
            store(event);
            acknowledged.push_back(event.value("id", ""));
            break;
        case Behaviour::AcknowledgeFirstOnly:
            if (first) {
                store(event);
                acknowledged.push_back(event.value("id", ""));
            }
            break;
        default:
            break;
        }
    }
    switch (behaviour) {
    case Behaviour::StoreThenHangUp:
        return;
    case Behaviour::Hang: {
        auto delay = lateDelay;
        lock.unlock();
        Pause(delay);
        return;
    }
    case Behaviour::AcknowledgeLate: {
        auto delay = lateDelay;
        lock.unlock();
        Pause(delay);
        SendAll(connection, Answer(200, nlohmann::json{{"acknowledged", acknowledged}}.dump()));
        return;
    }
    case Behaviour::Unavailable:
        SendAll(connection, Answer(503, R"({"error":"busy"})",
                                   retryAfter.empty() ? "" : "Retry-After: " + retryAfter + "\r\n"));
        return;
    case Behaviour::ServerError:
        SendAll(connection, Answer(500, R"({"error":"scripted"})"));
        return;
    case Behaviour::NotAnAcknowledgement:
        SendAll(connection, Answer(200, R"({"ok":true})"));
        return;
    default:
        SendAll(connection, Answer(200, nlohmann::json{{"acknowledged", acknowledged}}.dump()));
        return;
    }
}

} // namespace engine::testing
