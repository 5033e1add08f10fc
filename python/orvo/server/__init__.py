"""Serving projects over HTTP: the WSGI application (``orvo.server.wsgi``)
and the gunicorn worker that runs it (``orvo.server.worker``)."""
