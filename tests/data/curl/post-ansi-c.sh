curl -X POST https://h/x \
  -H 'Content-Type: application/json' \
  --data-raw $'{"a":"l1\nl2\r\x21\u00e4"}' # a comment with 'quote