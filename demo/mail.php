<?php
require __DIR__ . '/common.php';

// Where the demo's mail goes: tools/demo starts a test SMTP server on port
// 25 of this loopback address (tools/demo-smtp), and the recipients are
// written with the address as their domain.
const DEMO_MX = '127.0.0.25';

// Korean mail goes out as UTF-8, the texts as they were typed; "euc-kr"
// shows the old label, for which the page converts the texts first.
$language = param('language', 'utf-8');
if (!in_array($language, ['utf-8', 'euc-kr', 'en'], true)) $language = 'utf-8';
$korean = ['상점 <shop@velmar-demo.test>', '김철수 <guest@' . DEMO_MX . '>', '주문 확인',
           "<html><body bgcolor=white>\n<p>주문해 주셔서 감사합니다.</p>\n<p>똠얌꿍 1인분, 햏볶음밥 1인분</p>\n<p>합계: 12,000원</p>\n</body></html>"];
$defaults = [
    'utf-8' => $korean,
    'euc-kr' => $korean,
    'en' => ['Shop <shop@velmar-demo.test>', 'Guest <guest@' . DEMO_MX . '>', 'Your order',
             "<html><body>\n<p>Thank you for your order.</p>\n<p>Total: 12,000 won</p>\n</body></html>"],
][$language];
$sender = param('sender', $defaults[0]);
$recipients = param('recipients', $defaults[1]);
$subject = param('subject', $defaults[2]);
$html = param('html', $defaults[3]);
$text = param('text');
$attach = param('attach', posted() ? '' : '1') === '1';

// The page delivers only to the demo's own exchanger: a recipient at any
// other domain would be looked up and mailed through its real exchanger,
// which would make a demo served to a network a mail sender for anyone.
// A list entry is "Name <box@address>" or a bare "box@address", the name
// without "@", "<", ">" or commas, so that no second address hides in it.
function foreign_recipients(string $list): array
{
    $box = '[^\s<>@,"()\[\]\\\\]+@' . preg_quote(DEMO_MX, '/');
    $foreign = [];
    foreach (explode(',', $list) as $entry) {
        $entry = trim($entry);
        if ($entry === '') continue;
        if (!preg_match('/^(?:[^<>@]*<' . $box . '>|' . $box . ')$/i', $entry)) $foreign[] = $entry;
    }
    return $foreign;
}

// Is the test server there? (One connect, at most a second.)
$probe = @fsockopen(DEMO_MX, 25, $errno, $errstr, 1);
$listening = $probe !== false;
if ($probe) fclose($probe);

// Why delivery stopped, from what the call left: a warning (a server that
// cannot be reached, TLS that was required, a relay's refusal), else the
// reason that debug level 1 prints under a failed dialogue (the reply that
// was no success, a command without a reply, a TLS error).
function delivery_failure(string $transcript, array $warnings): string
{
    if ($warnings) return preg_replace('/^sockmail_lib\(\): /', '', trim(end($warnings)));
    if (preg_match_all('/^DEBUG: failed: (.*?)\r?$/m', $transcript, $found)) return end($found[1]);
    return 'the dialogue did not begin';
}

page_head('Velmar: mail', $language === 'en' ? 'en' : 'ko');
?>
<?= nav() ?>
<h1>Mail</h1>
<p><code>mailsource_lib</code> composes a whole MIME message (names and subject as encoded words, an HTML
part and a plain part, an attachment), and <code>sockmail_lib</code> delivers it over SMTP straight to the
mail exchanger of each recipient's domain. This page delivers only to addresses at
<code><?= h(DEMO_MX) ?></code>, the demo's own test server, and refuses any other recipient.</p>

<p class="note" id="route">Where the mail goes: the recipients here are at <code><?= h(DEMO_MX) ?></code>, a
loopback address. It has no MX record, so <code>sockmail_lib</code> falls back to the domain itself, which is
that address, and delivers to its port 25, where <code>tools/demo</code> started a test SMTP server
(<code>tools/demo-smtp</code>, root is needed for port 25) that keeps each message it receives (in <code><?= h(data_root()) ?>/mail</code>) and sends
nothing on. Mail to any other domain would go to that domain's real exchanger, so the page refuses
such recipients before it composes anything.
Test server: <span id="server-state"><?= $listening ? 'listening on ' . h(DEMO_MX) . ' port 25'
    : 'not listening on ' . h(DEMO_MX) . ' port 25 (start the demo with tools/demo, as root)' ?></span>.</p>

<p class="note" id="settings">Transport settings of this server (php.ini): <code>velmar.smtp_tls</code> =
<code><?= h(var_export(ini_get('velmar.smtp_tls'), true)) ?></code>, <code>velmar.smtp_relay</code> =
<code><?= h(var_export(ini_get('velmar.smtp_relay'), true)) ?></code>, <code>velmar.helo_name</code> =
<code><?= h(var_export(ini_get('velmar.helo_name'), true)) ?></code>. With the default, opportunistic TLS, the
dialogue turns to TLS whenever the server offers <code>STARTTLS</code>.</p>

<form method="post" action="mail.php#result">
<p>
<label><input type="radio" name="language" id="language-ko" value="utf-8"<?= $language === 'utf-8' ? ' checked' : '' ?>> Korean, sent as UTF-8 (as typed)</label>
<label><input type="radio" name="language" id="language-euc-kr" value="euc-kr"<?= $language === 'euc-kr' ? ' checked' : '' ?>> Korean, sent as EUC-KR (converted first; 똠 and 햏 become <code>&amp;#46624;</code>-style references)</label>
<label><input type="radio" name="language" id="language-en" value="en"<?= $language === 'en' ? ' checked' : '' ?>> English (US-ASCII)</label>
</p>
<label class="block" for="sender">Sender</label><input name="sender" id="sender" size="60" value="<?= h($sender) ?>">
<label class="block" for="recipients">Recipients (separated by commas; only addresses at <code><?= h(DEMO_MX) ?></code>, such as <code>guest@<?= h(DEMO_MX) ?></code>)</label><input name="recipients" id="recipients" size="60" value="<?= h($recipients) ?>">
<label class="block" for="subject">Subject</label><input name="subject" id="subject" size="60" value="<?= h($subject) ?>">
<label class="block" for="html">HTML body</label><textarea name="html" id="html" rows="5"><?= h($html) ?></textarea>
<label class="block" for="text">Plain text body (empty: made from the HTML)</label><textarea name="text" id="text" rows="2"><?= h($text) ?></textarea>
<p><label><input type="checkbox" name="attach" id="attach" value="1"<?= $attach ? ' checked' : '' ?>> attach a small receipt file</label></p>
<button type="submit" id="send">Compose and deliver</button>
</form>

<?php $refused = posted() ? foreign_recipients($recipients) : [];
if (posted() && (trim($recipients) === '' || $refused)): ?>
<h2 id="result">Not sent</h2>
<p class="refused" id="refused"><?= trim($recipients) === '' ? 'No recipient was given.'
    : 'Not sent: this demo delivers only to addresses at ' . h(DEMO_MX) . ' (its own test server), and '
      . h(implode(', ', $refused)) . (count($refused) > 1 ? ' are' : ' is') . ' elsewhere.' ?>
Nothing was composed or delivered.</p>
<?php elseif (posted()):
    // "ko" labels the mail EUC-KR, so its texts are converted from the
    // form's UTF-8 first; "utf-8" takes them as they are.
    $to_message = fn(string $s) => $language === 'euc-kr' ? (string) utf8decode_lib($s, 'EUC-KR') : $s;
    $label = ['utf-8' => 'utf-8', 'euc-kr' => 'ko', 'en' => 'en'][$language];
    $attachment = '';
    if ($attach) {
        $attachment = data_dir('attachments') . '/receipt.txt';
        file_put_contents($attachment, "Order 1024\r\n1 x 12,000\r\n");
    }
    $compose = call('mailsource_lib', $label, $to_message($sender), $to_message($recipients),
        $to_message($subject), $to_message($html), $to_message($text), $attachment);
    $source = is_string($compose->result) ? $compose->result : '';
?>
<h2 id="result">The message</h2>
<?= $compose->html('compose-call') ?>
<?php if ($source !== ''): ?>
<p>Its source, <span id="source-bytes"><?= strlen($source) ?></span> bytes (every line ends in CR LF):</p>
<pre class="bytes" id="source"><?= h($source) ?></pre>

<h2 id="delivery">Delivery</h2>
<?php
    // Debug level 1 prints the dialogue into the page (with a banner for
    // each connection, and warnings when a server cannot be reached); it is
    // caught here so that it can be shown escaped, as text.
    ob_start();
    $deliver = call('sockmail_lib', $source, '', '', 1);
    $transcript = ob_get_clean();
    $tls = preg_match_all('/^DEBUG: TLS (TLSv\S+ \S+)\r?$/m', $transcript, $found) ? $found[1] : [];
?>
<?= $deliver->html('deliver-call') ?>
<p id="verdict"><?= $deliver->result === 0 ? 'Every recipient took the message.'
    : 'Recipient ' . h($deliver->result) . ' of the list did not take it; the ones after it were not tried.' ?></p>
<?php if ($deliver->result !== 0): ?>
<p id="reason">Why: <?= h(delivery_failure($transcript, $deliver->warnings)) ?></p>
<?php endif ?>
<?php if ($transcript !== ''): ?>
<p id="tls"><?= $tls ? 'The dialogue went over TLS: ' . h(implode(', ', array_unique($tls))) . '.'
    : 'The dialogue went in the clear: the server offered no STARTTLS (or TLS is off).' ?></p>
<?php endif ?>
<p>The dialogue (debug level 1):</p>
<pre class="bytes" id="transcript"><?= h($transcript) ?></pre>
<?php endif ?>
<?php endif ?>
<?php page_foot();
