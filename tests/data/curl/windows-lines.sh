curl.exe "http://localhost:8080/a b" ^
  --data-binary "@body.json" \
  -H "Cookie: s=1; t=2" -e ";auto" -A "ua \"x\"" -m 5 -o out --trace-ascii - 
