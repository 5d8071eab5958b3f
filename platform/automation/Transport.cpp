/*
 * The loopback channel answers each request by calling its handler directly on the calling thread;
 * a posted request's reply is discarded.
 */
#include "platform/automation/Transport.h"

ITransportChannel::~ITransportChannel() = default;

IRequestHandler::~IRequestHandler() = default;

void CLoopbackChannel::Call(const CWireRequest& request, CWireReply& reply) {
    reply = CWireReply{};
    m_handler.Handle(request, reply);
}

void CLoopbackChannel::Post(const CWireRequest& request) {
    CWireReply ignored;
    m_handler.Handle(request, ignored);
}
