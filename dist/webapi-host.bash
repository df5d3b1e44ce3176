# bash completion for webapi-host(1): commands, their flags, and the files,
# directories or values that the flags take.
_webapi_host() {
  local cur prev words cword
  _init_completion || return

  local command= i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      call | serve | list) command=${words[i]}; break ;;
    esac
  done

  case $prev in
    --state | --web)
      _filedir -d
      return ;;
    --module)
      _filedir so
      return ;;
    --token-file | --tls-cert | --tls-key)
      _filedir
      return ;;
    --access-log)
      COMPREPLY=($(compgen -W 'off stderr' -- "$cur"))
      _filedir
      return ;;
    --listen)
      COMPREPLY=($(compgen -W '127.0.0.1:5080 [::1]:5080 127.0.0.1:0' -- "$cur"))
      return ;;
    --max-body | --idle-timeout | --max-connections | --max-per-ip | --history | --if-match)
      return ;;
  esac

  local flags
  case $command in
    call) flags='--state --history --module --if-match --help' ;;
    serve) flags='--state --history --module --listen --token-file --max-body --web
                  --idle-timeout --max-connections --max-per-ip --tls-cert
                  --tls-key --access-log --help' ;;
    list) flags='--module --help' ;;
    *)
      COMPREPLY=($(compgen -W 'call serve list --help --version' -- "$cur"))
      return ;;
  esac
  if [[ $cur == -* || $command != call ]]; then
    COMPREPLY=($(compgen -W "$flags" -- "$cur"))
  fi
} &&
  complete -F _webapi_host webapi-host
