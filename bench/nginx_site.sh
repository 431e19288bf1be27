# Serves board sites made by scripts/make_thread_site.py with Debian's nginx-light on a free
# loopback port, for the benchmarks. Sourced:
#   start_nginx_site SITE WORK   serves SITE (one folder per host name, as make_thread_site.py
#                                lays it out) with a configuration, pid file and temporary folder
#                                of its own in WORK; sets NGINX_PORT and exports http_proxy
#   stop_nginx_site WORK         stops it (safe to call when it never started)
# nginx answers the absolute-form requests that http_proxy sends, choosing the site by host name.
# Its workers read the site as their own user: WORK and SITE must be readable by everyone.
source scripts/wait_for.sh

start_nginx_site() {
  local site=$1 work=$2
  NGINX_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$work/nginx-temp"
  cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/nginx-temp;
  sendfile on;
  tcp_nodelay on;
  keepalive_requests 100000;
  types { text/html html; image/jpeg jpg; }
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $site/\$host;
  }
}
CONF
  nginx -c "$work/nginx.conf" -p "$work" -e "$work/nginx-error.log"
  wait_for 10 "nginx to start" test -s "$work/nginx.pid"
  export http_proxy="http://127.0.0.1:$NGINX_PORT"
}

stop_nginx_site() {
  [ -f "$1/nginx.pid" ] && kill "$(cat "$1/nginx.pid")" 2>/dev/null || true
}
